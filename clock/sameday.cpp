// The date that goes with a clock's time. Each clock gives its time and
// its date in two calls, and midnight may fall between them, so the date
// is read before the time as well; when the two dates differ, the time
// belongs to the later one if it is a morning time, else to the earlier.
// The readings take well under a day, so at most one midnight lies between.
#include "clock/clock.h"

void dossameday(const DosDate *before, DosDate *after, const DosTime *t)
{
    int16_t newday = before->year != after->year || before->mon != after->mon || before->day != after->day;
    if (newday && t->hour >= 12)
        *after = *before;
}

void rtcsameday(const RtcDate *before, RtcDate *after, const RtcTime *t)
{
    int16_t newday = before->century != after->century || before->year != after->year ||
                     before->mon != after->mon || before->day != after->day;
    if (newday && t->hour >= 0x12)  // packed BCD: 0x12 is 12 o'clock
        *after = *before;
}
