// The reader of "krondal.dif": keeps the last whole record for the rate
// estimate and leaves the stream open for this call's record.
#include "config/config.h"
#include "diflog/diflog.h"
#include "platform/platform.h"

PrevDiff prevdif PCDATA;
FILE *diffile PCDATA;

// Room for a record and far more; the rest of a longer line is passed over.
enum { RECLINE = 128 };

int16_t scanrec(const char *s, PrevDiff *p, int *used)
{
    int yr, mon, day, hour, min, sec;
    float compdif, cmosdif;
    char compunit, cmosunit;
    int n1 = 0, n2 = 0;
    if (sscanf(s, " %2d-%2d-%2d %2d:%2d:%2d%9f%c%n", &yr, &mon, &day, &hour, &min, &sec, &compdif, &compunit,
               &n1) != 8)
        return 0;
    if (sscanf(s + n1, " %9f%c%n", &cmosdif, &cmosunit, &n2) != 2)
        return 0;
    p->yr = (int16_t)yr;
    p->mon = (int16_t)mon;
    p->day = (int16_t)day;
    p->hour = (int16_t)hour;
    p->min = (int16_t)min;
    p->sec = (int16_t)sec;
    p->compdif = compdif;
    p->compunit = compunit;
    p->cmosdif = cmosdif;
    p->cmosunit = cmosunit;
    *used = n1 + n2;
    return 1;
}

int16_t difyear(int16_t yy) { return yy < 80 ? (int16_t)(yy + 100) : yy; }

// One line of the file into buf, its line end kept; 0 at the end of the file.
static int16_t rdline(char *buf)
{
    int16_t n = 0;
    int c = EOF;
    while ((c = fgetc(diffile)) != EOF) {
        if (n < RECLINE - 1)
            buf[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buf[n] = 0;
    return n > 0 || c != EOF;
}

int16_t rdprev(void)
{
    diffile = dosopen("krondal.dif", "r+t");
    if (!diffile)
        return 0;
    // Line by line, and no record takes a field from the line after it: a
    // record cut short (by a full disk or a power loss) is passed over, and
    // the last whole record is found whatever lies before it.
    char buf[RECLINE];
    while (rdline(buf)) {
        const char *p = buf;
        PrevDiff rec;
        int used;
        while (scanrec(p, &rec, &used)) {
            prevdif = rec;
            p += used;
        }
    }
    if (cfg.debug == 1) {
        fprintf(conout(), "\n previous time difference\t   \n%2d %2d %2d %2d %2d %2d %f  units= %c",
                prevdif.yr, prevdif.mon, prevdif.day, prevdif.hour, prevdif.min, prevdif.sec,
                prevdif.compdif, prevdif.compunit);
        fprintf(conout(), "%f %c \n", prevdif.cmosdif, prevdif.cmosunit);
    }
    prevdif.yr = difyear(prevdif.yr);
    return 1;
}
