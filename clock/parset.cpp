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
    ReceivedTime v = dectim(line, DECCLOCK);
    int16_t year = (int16_t)(v.yr + 1900);
    // A machine whose clock keeps a time zone of its own checks it
    // against the configuration's local time before the set.
    pczone(cfg.utcdif, cfg.dsflag, year);

    DosTime t;
    t.hour = (uint8_t)v.hour;
    t.min = (uint8_t)v.min;
    t.sec = (uint8_t)v.sec;
    t.hund = 10;
    uint8_t tset = dossettime(&t);

    DosDate d;
    d.year = (uint16_t)year;
    d.mon = (uint8_t)v.mon;
    d.day = (uint8_t)v.day;
    d.dow = 0;
    uint8_t dset = dossetdate(&d);

    // Read back only now that both are set: the set itself is not delayed.
    FILE *out = conout();
    if (tset == 0 && dset == 0 && dosheld(&d, &t))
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
