// Reading a clock back after a set. The difference counts whole days, so
// that a clock that has passed midnight since the set still holds it.
#include "clock/clock.h"
#include "clock/readback.h"
#include "timecode/timecode.h"

// DOS sets the tick edge at or before the time it is given, and a reading
// shows an edge: one tick, 5.49 hundredths, is 6 in whole hundredths.
enum { DOSSLACK = 6 };
// The CMOS clock counts on from the set; its second may turn at once.
enum { CMOSSLACK = 1 };

static int32_t hundof(const DosTime *t)
{
    return ((int32_t)(t->hour * 60 + t->min) * 60 + t->sec) * 100 + t->hund;
}

int16_t dosheld(const DosDate *d, const DosTime *t)
{
    DosTime rt;
    DosDate before, rd;
    dosgetdate(&before);
    dosgettime(&rt);
    dosgetdate(&rd);
    dossameday(&before, &rd, &rt);
    int32_t days = daydif((int16_t)(rd.year - 1900), rd.mon, rd.day, (int16_t)(d->year - 1900), d->mon, d->day);
    int32_t off = days * 8640000L + hundof(&rt) - hundof(t);
    return off >= -DOSSLACK && off <= DOSSLACK;
}

static int32_t secof(const RtcTime *t)
{
    return ((int32_t)frombcd(t->hour) * 60 + frombcd(t->min)) * 60 + frombcd(t->sec);
}

static int16_t yearof(const RtcDate *d) { return (int16_t)(frombcd(d->century) * 100 + frombcd(d->year)); }

// The CMOS clock's date and time, as of one day; 0 when it cannot be read.
static int16_t rtcnow(RtcDate *rd, RtcTime *rt)
{
    RtcDate before;
    if (rtcgetdate(&before) != 0 || rtcgettime(rt) != 0 || rtcgetdate(rd) != 0)
        return 0;
    rtcsameday(&before, rd, rt);
    return 1;
}

// The reading rd, rt minus the date and time d, t, in seconds.
static int32_t secsfrom(const RtcDate *rd, const RtcTime *rt, const RtcDate *d, const RtcTime *t)
{
    int32_t days = daydif(yearof(rd), frombcd(rd->mon), frombcd(rd->day), yearof(d), frombcd(d->mon), frombcd(d->day));
    return days * 86400L + secof(rt) - secof(t);
}

int16_t cmosread(CmosReading *r)
{
    r->ok = rtcnow(&r->d, &r->t);
    return r->ok;
}

int16_t cmosheld(const RtcDate *d, const RtcTime *t, const CmosReading *before)
{
    RtcDate rd;
    RtcTime rt;
    if (!rtcnow(&rd, &rt))
        return 0;
    int32_t off = secsfrom(&rd, &rt, d, t);
    if (off == 0)
        return 1;
    if (off != CMOSSLACK)
        return 0;
    // The second after the one set is what a set that took shows once the
    // chip's second has turned since. A chip that reads what it read before
    // the set has not turned: it ignored the set and stands a second or more
    // ahead.
    if (!before || !before->ok)
        return 1;
    return secsfrom(&rd, &rt, &before->d, &before->t) != 0;
}

int16_t cmosdaybehind(const RtcDate *d, const RtcTime *t)
{
    RtcDate rd;
    RtcTime rt;
    if (!rtcnow(&rd, &rt))
        return 0;
    int32_t off = secsfrom(&rd, &rt, d, t);
    return off >= -86400L && off <= -86400L + CMOSSLACK;
}
