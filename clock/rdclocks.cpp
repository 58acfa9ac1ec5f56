// Reading the computer clock and the CMOS clock for a comparison.
#include <string.h>

#include "clock/clock.h"
#include "config/config.h"
#include "platform/platform.h"

// Each clock gives its time and its date in two calls, and midnight may
// fall between them: tickfrac alone takes one to two ticks. A date is read
// before the time as well; when the two dates differ, the time belongs to
// the later one if it is a morning time, else to the earlier. The readings
// take well under a day, so at most one midnight lies between them.
static int16_t dosnewday(const DosDate *a, const DosDate *b)
{
    return a->year != b->year || a->mon != b->mon || a->day != b->day;
}

static int16_t rtcnewday(const RtcDate *a, const RtcDate *b)
{
    return a->century != b->century || a->year != b->year || a->mon != b->mon || a->day != b->day;
}

void rdclocks(ClockReading *r)
{
    memset(r, 0, sizeof *r);
    DosDate before;
    dosgetdate(&before);
    dosgettime(&r->t);
    r->f = tickfrac();
    dosgetdate(&r->d);
    if (dosnewday(&before, &r->d) && r->t.hour >= 12)
        r->d = before;

    if (cfg.atflag != 0) {
        RtcDate rtcbefore;
        uint8_t fail = rtcgetdate(&rtcbefore);
        fail |= rtcgettime(&r->rt);
        fail |= rtcgetdate(&r->rd);
        if (rtcnewday(&rtcbefore, &r->rd) && r->rt.hour >= 0x12)
            r->rd = rtcbefore;
        r->rtcfail = fail != 0;
    }
}
