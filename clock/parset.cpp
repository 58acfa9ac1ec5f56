// Setting the DOS clock and the CMOS clock from an accepted time-code line.
#include "clock/clock.h"
#include "clock/readback.h"
#include "config/config.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

// The DOS time goes first and before any output: the line's on-time
// marker has just been echoed, and every delay here makes the clock late.
void parset(const char *line)
{
    int16_t dshour;
    ReceivedTime v = dectimds(line, DECCLOCK, &dshour);
    int16_t year = (int16_t)(v.yr + 1900);
    DosTime t;
    t.hour = (uint8_t)v.hour;
    t.min = (uint8_t)v.min;
    t.sec = (uint8_t)v.sec;
    t.hund = 10;
    DosDate d;
    d.year = (uint16_t)year;
    d.mon = (uint8_t)v.mon;
    d.day = (uint8_t)v.day;
    d.dow = 0;
    // A machine whose clock keeps a time zone of its own checks it
    // against the configuration's local time before the set.
    pczone(cfg.utcdif, cfg.dsflag, dshour, &d, &t);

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
    FILE *out = conout();
    if (held)
        fprintf(out, "\n Computer clock set.");
    else
        fprintf(out, "\n Computer clock could not be set.");

    if (cfg.atflag != 0) {
        if (cmosset(&v))
            fprintf(out, "\n CMOS clock set.");
        else
            fprintf(out, "\n CMOS clock could not be set.");
    }
}
