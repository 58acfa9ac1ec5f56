// Setting the DOS clock and the CMOS clock from an accepted time-code line.
#include "clock/clock.h"
#include "clock/readback.h"
#include "config/config.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

// The line's local date and time as DOS takes them, 10 hundredths past its
// second. A machine whose clock keeps a time zone of its own checks it
// against the configuration's local time before any set.
static ReceivedTime zoned(const char *line, DosDate *d, DosTime *t)
{
    int16_t dshour;
    ReceivedTime v = dectimds(line, DECCLOCK, &dshour);
    t->hour = (uint8_t)v.hour;
    t->min = (uint8_t)v.min;
    t->sec = (uint8_t)v.sec;
    t->hund = 10;
    d->year = (uint16_t)(v.yr + 1900);
    d->mon = (uint8_t)v.mon;
    d->day = (uint8_t)v.day;
    d->dow = 0;
    pczone(cfg.utcdif, cfg.dsflag, dshour, d, t);
    return v;
}

// The CMOS clock, when there is one, and what became of it; 1 when it was set.
static int16_t cmosreport(const ReceivedTime *v)
{
    if (cfg.atflag == 0)
        return 0;
    int16_t held = cmosset(v);
    if (held)
        fprintf(conout(), "\n CMOS clock set.");
    else
        fprintf(conout(), "\n CMOS clock could not be set.");
    return held;
}

// The DOS time goes first and before any output: the line's on-time
// marker has just been echoed, and every delay here makes the clock late.
int16_t parset(const char *line)
{
    DosDate d;
    DosTime t;
    ReceivedTime v = zoned(line, &d, &t);

    uint8_t tset = dossettime(&t);
    uint8_t dset = dossetdate(&d);

    // Read back only now that both are set: the set itself is not delayed.
    // Some DOSes (FreeDOS) reload the time from the CMOS clock's whole
    // second when the date is set, losing the hundredths: the time is then
    // set again. Both sets are a few DOS calls from the marker, far inside
    // a tick, so the second is as true as the first.
    int16_t held = tset == 0 && dset == 0 && dosheld(&d, &t);
    if (!held && tset == 0 && dset == 0 && dossettime(&t) == 0)
        held = dosheld(&d, &t);
    if (held)
        fprintf(conout(), "\n Computer clock set.");
    else
        fprintf(conout(), "\n Computer clock could not be set.");

    held |= cmosreport(&v);
    return held;
}

void rtcset(const char *line)
{
    DosDate d;
    DosTime t;
    ReceivedTime v = zoned(line, &d, &t);
    cmosreport(&v);
}
