// Reading the computer clock and the CMOS clock for a comparison.
#include <string.h>

#include "clock/clock.h"
#include "config/config.h"
#include "platform/platform.h"

void rdclocks(ClockReading *r)
{
    memset(r, 0, sizeof *r);
    DosDate before;
    dosgetdate(&before);
    dosgettime(&r->t);
    r->f = tickfrac();
    dosgetdate(&r->d);
    dossameday(&before, &r->d, &r->t);

    if (cfg.atflag != 0) {
        RtcDate rtcbefore;
        uint8_t fail = rtcgetdate(&rtcbefore);
        fail |= rtcgettime(&r->rt);
        fail |= rtcgetdate(&r->rd);
        rtcsameday(&rtcbefore, &r->rd, &r->rt);
        r->rtcfail = fail != 0;
    }
}
