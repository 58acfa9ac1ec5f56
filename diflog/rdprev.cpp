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

// The file as the records are read from it: no more than it held when
// it was opened, so that a device (which has no end) cannot keep the
// reader going for ever.
struct DifText {
    FILE *f;
    long end;    // where the file ends, as the stream sees it
    long taken;  // characters read; never more than the bytes they came from
};

static void difopen(DifText *t, FILE *f)
{
    t->f = f;
    t->taken = 0;
    if (fseek(f, 0L, SEEK_END) != 0 || (t->end = ftell(f)) < 0 || fseek(f, 0L, SEEK_SET) != 0)
        t->end = 0;
}

static int difgetc(DifText *t)
{
    if (t->taken >= t->end)
        return EOF;
    int c = fgetc(t->f);
    if (c != EOF)
        t->taken++;
    return c;
}

// One line of the file into buf, its line end kept; 0 at the end of the file.
static int16_t rdline(DifText *t, char *buf)
{
    int16_t n = 0;
    int c = EOF;
    while ((c = difgetc(t)) != EOF) {
        if (n < RECLINE - 1)
            buf[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buf[n] = 0;
    return n > 0 || c != EOF;
}

// The last whole record of the open file f into prevdif; 1 when there is one.
static int16_t rdrecords(FILE *f)
{
    // Line by line, and no record takes a field from the line after it: a
    // record cut short (by a full disk or a power loss) is passed over, and
    // the last whole record is found whatever lies before it.
    DifText t;
    difopen(&t, f);
    char buf[RECLINE];
    int16_t found = 0;
    while (rdline(&t, buf)) {
        const char *p = buf;
        PrevDiff rec;
        int used;
        while (scanrec(p, &rec, &used)) {
            prevdif = rec;
            found = 1;
            p += used;
        }
    }
    return found;
}

int16_t rdprev(void)
{
    diffile = dosopen("krondal.dif", "r+t");
    FILE *f = diffile;
    // A file that can be read but not written still gives its last record.
    if (!f && dosopenerr() == 5)
        f = dosopen("krondal.dif", "rt");
    if (!f)
        return 0;
    int16_t found = rdrecords(f);
    if (f != diffile)
        fclose(f);
    // Only what was read is shown: a file without a whole record has none.
    if (found && cfg.debug == 1) {
        fprintf(conout(), "\n previous time difference\t   \n%2d %2d %2d %2d %2d %2d %f  units= %c",
                prevdif.yr, prevdif.mon, prevdif.day, prevdif.hour, prevdif.min, prevdif.sec,
                prevdif.compdif, prevdif.compunit);
        fprintf(conout(), "%f %c \n", prevdif.cmosdif, prevdif.cmosunit);
    }
    prevdif.yr = difyear(prevdif.yr);
    return found;
}
