// The time of a line's on-time marker, and the DOS time that holds it when
// the clock is set some ticks later. In integers: ticks of the day, and
// ten-thousandths of a tick within a few ticks.
#include "clock/clock.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

// DOS counts 1573040 ticks a day of 8640000 hundredths: 19663 ticks in
// 1080 seconds, 108000 hundredths in 19663 ticks.
static const int32_t TNUM = 19663L;
static const int32_t TSEC = 1080L;
static const int32_t THUND = 108000L;
static const int32_t HUNDDAY = 8640000L;
static const int32_t PART = 10000L;  // parts of a tick
// A line read in time comes its interval after the one before to within
// the service's own unsteadiness and the measure's: two ticks.
static const int32_t INTSLACK = 2 * PART;

void marktime(MarkTime *m, uint16_t ref)
{
    m->whole = 0;
    if (rxtick(&m->tick, &m->share))
        return;
    m->tick = ref;
    m->share = ticklow() == ref ? tickfrom(ref, &m->whole, 0) : 50.0f;
}

// Parts of a tick from marker m to the start of tick `to`, a few ticks
// later, midnight between them or not.
static int32_t since(const MarkTime *m, uint16_t to)
{
    return (int32_t)tickspan(m->tick, to) * PART - (int32_t)((100.0f - m->share) * (PART / 100));
}

int16_t markint(const MarkTime *a, const MarkTime *b, int16_t interval)
{
    // DOS ticks in `interval` seconds, in parts.
    int32_t off = since(a, b->tick) - since(b, b->tick) - interval * (TNUM * PART / TSEC);
    return off >= -INTSLACK && off <= INTSLACK;
}

// Waits from the tick edge at which the received time was base + x DOS
// ticks of its day (x in parts, a few ticks at most) to the moment of the
// set, and gives the date and time to set then.
//
// DOS turns the time given into a tick count and leaves the phase of its
// tick to the timer: set within the tick that began at the edge, the count
// it takes stands for that edge. The time given is the received time at
// the moment of the set, a whole hundredth, at which the middle of a DOS
// tick passes: DOS then counts from the edge the tick nearest the received
// time there, and a clock that takes the time given as it stands (a Linux
// host's) holds it exactly. The moment is kept off both edges of the tick,
// so that the set lands within it; the tick DOS counts is the same.
static void settle(int32_t base, int32_t x, int32_t whole, const ReceivedTime *v, DosDate *d, DosTime *t)
{
    base += x / PART;
    x %= PART;
    int32_t g = PART / 2 - x;
    if (g < 0)
        g += PART;
    if (g < PART / 10)
        g = PART / 10;
    if (g > PART * 8 / 10)
        g = PART * 8 / 10;
    // The hundredths of base + x + g, to the nearest, and how far that
    // moves the moment, in 108000ths of a tick.
    uint32_t num = (uint32_t)(base % TNUM) * (uint32_t)THUND + (uint32_t)((x + g) * (THUND / 10) / (PART / 10));
    uint32_t hp = (num + (uint32_t)(TNUM / 2)) / (uint32_t)TNUM;
    int32_t h = base / TNUM * THUND + (int32_t)hp;
    int32_t wait = g + ((int32_t)(hp * (uint32_t)TNUM) - (int32_t)num) * (PART / 10) / (THUND / 10);
    tickwait(wait * whole / PART);

    ReceivedTime day = *v;
    if (h >= HUNDDAY) {
        h -= HUNDDAY;
        nextday(&day);
    }
    t->hour = (uint8_t)(h / 360000L);
    t->min = (uint8_t)(h / 6000 % 60);
    t->sec = (uint8_t)(h / 100 % 60);
    t->hund = (uint8_t)(h % 100);
    d->year = (uint16_t)(day.yr + 1900);
    d->mon = (uint8_t)day.mon;
    d->day = (uint8_t)day.day;
    d->dow = 0;
}

void markset(const MarkTime *m, const ReceivedTime *v, DosDate *d, DosTime *t)
{
    // A time that is none (minute 75) goes to DOS as it came, for DOS to
    // refuse; d and t hold it already.
    if ((uint16_t)v->hour > 23 || (uint16_t)v->min > 59 || (uint16_t)v->sec > 59)
        return;
    // The polls of a tick as measured with the marker, else measured now:
    // the set comes early in the second, as the CMOS clock that DOS sets
    // with its own time wants.
    uint16_t now = ticklow();
    int32_t whole = m->whole;
    if (whole > 0) {
        uint16_t ref = now;
        while ((now = ticklow()) == ref)
            ;
    } else {
        tickfrom(now, &whole, &now);
    }
    // The received time at the edge just passed, as DOS ticks of its day.
    int32_t sod = ((int32_t)v->hour * 60 + v->min) * 60 + v->sec;
    int32_t ticks = sod * TNUM;
    settle(ticks / TSEC, ticks % TSEC * PART / TSEC + since(m, now), whole, v, d, t);
}
