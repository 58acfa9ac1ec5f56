// The reader of "krondal.dif": keeps the last whole record for the rate
// estimate and leaves the stream open for this call's record.
#include "config/config.h"
#include "diflog/diflog.h"
#include "platform/platform.h"

PrevDiff prevdif PCDATA;
FILE *diffile PCDATA;

// One record; 1 when all ten fields converted.
static int16_t rdrec(PrevDiff *p)
{
    int yr, mon, day, hour, min, sec;
    float compdif, cmosdif;
    char compunit, cmosunit;
    if (fscanf(diffile, " %2d-%2d-%2d %2d:%2d:%2d%9f%c", &yr, &mon, &day, &hour, &min, &sec,
               &compdif, &compunit) != 8)
        return 0;
    if (fscanf(diffile, " %9f%c", &cmosdif, &cmosunit) != 2)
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
    return 1;
}

int16_t rdprev(void)
{
    diffile = dosopen("krondal.dif", "r+t");
    if (!diffile)
        return 0;
    // A record that does not convert whole (one cut short by a full disk
    // or a power loss) ends the reading and leaves the last whole one.
    PrevDiff rec;
    while (rdrec(&rec))
        prevdif = rec;
    if (cfg.debug == 1) {
        fprintf(conout(), "\n previous time difference\t   \n%2d %2d %2d %2d %2d %2d %f  units= %c",
                prevdif.yr, prevdif.mon, prevdif.day, prevdif.hour, prevdif.min, prevdif.sec,
                prevdif.compdif, prevdif.compunit);
        fprintf(conout(), "%f %c \n", prevdif.cmosdif, prevdif.cmosunit);
    }
    if (prevdif.yr < 80)
        prevdif.yr += 100;
    return 1;
}
