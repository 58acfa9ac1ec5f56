// Setting the CMOS clock to a received local date and time.
#include "clock/clock.h"
#include "clock/readback.h"
#include "config/config.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

static void rtcdateof(const ReceivedTime *v, RtcDate *rd)
{
    int16_t year = (int16_t)(v->yr + 1900);
    rd->century = tobcd((int16_t)(year / 100));
    rd->year = tobcd((int16_t)(year % 100));
    rd->mon = tobcd(v->mon);
    rd->day = tobcd(v->day);
}

// The time goes first, then the date. A chip whose second turns from a
// 23:59:59 just set, before the date is set, turns its old day over, and
// the date set then leaves the clock a day behind: the date of the day
// after mends that.
int16_t cmosset(const ReceivedTime *v)
{
    RtcDate rd;
    rtcdateof(v, &rd);
    RtcTime rt;
    rt.hour = tobcd(v->hour);
    rt.min = tobcd(v->min);
    rt.sec = tobcd(v->sec);
    rt.dst = 0;  // the chip's own daylight-saving dates are not today's: the program keeps local time
    // What the chip held, so that the read-back can tell a set from a
    // chip that ignored it and ran on.
    CmosReading before;
    cmosread(&before);
    uint8_t tfail = rtcsettime(&rt);
    uint8_t dfail = rtcsetdate(&rd);
    if (tfail != 0 || dfail != 0)
        return 0;
    if (cmosdaybehind(&rd, &rt)) {
        ReceivedTime next = *v;
        nextday(&next);
        RtcDate nd;
        rtcdateof(&next, &nd);
        if (rtcsetdate(&nd) != 0)
            return 0;
    }
    return cmosheld(&rd, &rt, &before);
}
