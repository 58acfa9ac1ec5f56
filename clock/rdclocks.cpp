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
    // A tick edge between the time reading and tickfrac's first poll
    // would refine the time with the next tick's share, a whole tick
    // behind the clock; the tick count on both sides of the reading
    // names the tick it belongs to.
    uint16_t ref = ticklow();
    for (;;) {
        dosgettime(&r->t);
        uint16_t now = ticklow();
        if (now == ref)
            break;
        ref = now;
    }
    r->tick = ref;
    r->f = tickfrom(ref, 0, 0);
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

double tickshare(float f)
{
    return (100.0 - f) * TICKHUND;
}

int16_t cmosyr(uint8_t bcdyear)
{
    int16_t yr = frombcd(bcdyear);
    return yr < 80 ? (int16_t)(yr + 100) : yr;
}
