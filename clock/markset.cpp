// The time of a line's on-time marker, and the DOS time that holds it when
// the clock is set some ticks later.
#include "clock/clock.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

static const double TICKSEC = 86400.0 / 1573040.0;  // seconds a tick
static const int32_t HUNDDAY = 8640000L;
static const double HUNDTICK = 8640000.0 / 1573040.0;  // hundredths a tick
// A line read in time comes its interval after the one before to within
// the service's own unsteadiness and the measure's: two ticks.
static const float INTSLACK = 2.0f;

void marktime(MarkTime *m, uint16_t ref)
{
    m->whole = 0;
    if (rxtick(&m->tick, &m->share))
        return;
    m->tick = ref;
    m->share = ticklow() == ref ? tickfrom(ref, &m->whole) : 50.0f;
}

// Ticks from the start of the tick the count's low word was `from` in to
// the start of tick `to`; the low word turns over every hour.
static double ticksto(uint16_t from, uint16_t to) { return (double)(uint16_t)(to - from); }

// Ticks from marker m to the start of tick `to`.
static double since(const MarkTime *m, uint16_t to) { return ticksto(m->tick, to) - (100.0 - m->share) / 100.0; }

int16_t markint(const MarkTime *a, const MarkTime *b, int16_t interval)
{
    // In single precision: the ticks apart are at most a few dozen.
    float apart = (float)(uint16_t)(b->tick - a->tick) + (a->share - b->share) / 100.0f;
    float off = apart - (float)(interval / TICKSEC);
    return off >= -INTSLACK && off <= INTSLACK;
}

// Waits from the tick edge at which the received time was `at` DOS ticks
// of its day to the moment of the set, and gives the date and time to set
// then; notes in *p when the edge was.
//
// DOS turns the time given into a tick count and leaves the phase of its
// tick to the timer: set within the tick that began at the edge, the count
// it takes stands for that edge. The time given is the received time at
// the moment of the set, a whole hundredth, at which the middle of a DOS
// tick passes: DOS then counts from the edge the tick nearest the received
// time there, and a clock that takes the time given as it stands (a Linux
// host's) holds it exactly. The moment is kept off both edges of the tick,
// so that the set lands within it; the tick DOS counts is the same.
static void settle(double at, int32_t whole, const ReceivedTime *v, SetPlan *p, DosDate *d, DosTime *t)
{
    double g = 0.5 - (at - (double)(int32_t)at);
    if (g < 0.0)
        g += 1.0;
    if (g < 0.1)
        g = 0.1;
    if (g > 0.8)
        g = 0.8;
    int32_t h = (int32_t)((at + g) * HUNDTICK + 0.5);
    double wait = h / HUNDTICK - at;
    tickwait((int32_t)(wait * whole + 0.5));
    p->at = at;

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

void markset(const MarkTime *m, const ReceivedTime *v, SetPlan *p, DosDate *d, DosTime *t)
{
    // A time that is none (minute 75) goes to DOS as it came, for DOS to
    // refuse; d and t hold it already.
    p->at = 0.0;
    if (v->hour < 0 || v->hour > 23 || v->min < 0 || v->min > 59 || v->sec < 0 || v->sec > 59)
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
        whole = tickedge(&now);
    }
    // The received time at the edge just passed, as DOS ticks of its day.
    double at = ((v->hour * 60.0 + v->min) * 60.0 + v->sec) / TICKSEC + since(m, now);
    settle(at, whole, v, p, d, t);
}

void markagain(SetPlan *p, const ReceivedTime *v, DosDate *d, DosTime *t)
{
    // The tick count itself may have been set since: only its changes
    // count. The first one comes at the edge that ends the tick of the
    // set, as the few calls since take far less than the tenth of a tick
    // left of it; tickedge returns at the edge after that.
    uint16_t now;
    int32_t whole = tickedge(&now);
    settle(p->at + 2.0, whole, v, p, d, t);
}
