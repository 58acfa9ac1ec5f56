// Setting the DOS clock and the CMOS clock from an accepted time-code line.
#include "clock/clock.h"
#include "clock/readback.h"
#include "config/config.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

// The line's local date and time, and the DOS date and time of its second.
// A machine whose clock keeps a time zone of its own checks it against the
// configuration's local time before any set.
static ReceivedTime zoned(const char *line, DosDate *d, DosTime *t)
{
    int16_t dshour;
    ReceivedTime v = dectimds(line, DECCLOCK, &dshour);
    t->hour = (uint8_t)v.hour;
    t->min = (uint8_t)v.min;
    t->sec = (uint8_t)v.sec;
    t->hund = 0;
    d->year = (uint16_t)(v.yr + 1900);
    d->mon = (uint8_t)v.mon;
    d->day = (uint8_t)v.day;
    d->dow = 0;
    pczone(cfg.utcdif, cfg.dsflag, dshour, d, t);
    return v;
}

// What became of the CMOS clock, when there is one: ok is cmosset's result.
static void cmostell(int16_t ok)
{
    if (cfg.atflag == 0)
        return;
    if (ok)
        fprintf(conout(), "\n CMOS clock set.");
    else
        fprintf(conout(), "\n CMOS clock could not be set.");
}

// The CMOS clock goes first, right after the marker: it holds whole
// seconds, and a clock whose second starts at the set (a Linux host's RTC)
// holds the marker's second only when set then; a PC's chip keeps the
// phase of its second whenever it is set. The DOS time's moment is chosen
// after it, and the time set counts from the marker. Nothing is printed
// before both are set. 1 when either clock was set.
int16_t parsetat(const char *line, MarkTime *m)
{
    DosDate d;
    DosTime t;
    ReceivedTime v = zoned(line, &d, &t);
    int16_t cmos = cfg.atflag != 0 && cmosset(&v);

    uint16_t at = markset(m, &v, &d, &t);
    uint8_t tset = dossettime(&t);
    // The count as the set left it, in the same tick: the set's moment is
    // kept clear of the tick's end. A clock whose count the set leaves
    // alone (a Linux host's) shows no move.
    m->tick = (uint16_t)(m->tick + (uint16_t)(ticklow() - at));
    uint8_t dset = dossetdate(&d);

    // Read back only now that both are set: the set itself is not delayed.
    // Some DOSes (FreeDOS) reload the time from the CMOS clock's whole
    // second when the date is set, losing the hundredths: the time is then
    // set again. The set's moment is kept clear of the tick's end by more
    // than these few DOS calls take, so DOS counts the same tick from it.
    int16_t held = tset == 0 && dset == 0 && dosheld(&d, &t);
    if (!held && tset == 0 && dset == 0 && dossettime(&t) == 0)
        held = dosheld(&d, &t);
    if (held)
        fprintf(conout(), "\n Computer clock set.");
    else
        fprintf(conout(), "\n Computer clock could not be set.");
    cmostell(cmos);
    return held | cmos;
}

// A line whose marker came just now.
int16_t parset(const char *line)
{
    MarkTime m;
    marktime(&m, ticklow());
    return parsetat(line, &m);
}

void rtcset(const char *line)
{
    DosDate d;
    DosTime t;
    ReceivedTime v = zoned(line, &d, &t);
    cmostell(cfg.atflag != 0 && cmosset(&v));
}
