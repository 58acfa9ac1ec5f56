// The calendar tables and the day count between two dates.
#include "timecode/timecode.h"
#include "timecode/tcdata.h"

const int16_t mdays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int16_t mbefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int16_t monidx(int16_t mon)
{
    if (mon < 1)
        return 1;
    if (mon > 12)
        return 12;
    return mon;
}

// Days from 1 January of year 0 (1900) to the given date, every year
// divisible by 4 counted as leap: exact for 1901 to 2099.
static int32_t daynum(int16_t y, int16_t m, int16_t d)
{
    int32_t yy = y;
    int32_t leaps = yy >= 0 ? (yy + 3) / 4 : -((-yy) / 4);
    int32_t n = yy * 365 + leaps + mbefore[monidx(m)] + d;
    if (y % 4 == 0 && m > 2)
        n += 1;
    return n;
}

// Counting whole years from a fixed day keeps every 29 February between
// the dates, also across the end of a leap year.
int16_t daydif(int16_t y1, int16_t m1, int16_t d1, int16_t y2, int16_t m2, int16_t d2)
{
    return (int16_t)(daynum(y1, m1, d1) - daynum(y2, m2, d2));
}

void nextday(ReceivedTime *r)
{
    int16_t last = mdays[monidx(r->mon)];
    if (r->mon == 2 && r->yr % 4 == 0)
        last = 29;
    r->day += 1;
    if (r->day > last) {
        r->day = 1;
        r->mon += 1;
        if (r->mon > 12) {
            r->mon = 1;
            r->yr += 1;
        }
    }
}
