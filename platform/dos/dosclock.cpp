// The DOS date and time, INT 21h functions 2Ah to 2Dh.
#include "platform/dos/intr.h"
#include "platform/platform.h"

void dosgetdate(DosDate *d)
{
    Regs r = {0x2A00, 0, 0, 0};
    int21(&r);
    d->year = (uint16_t)r.cx;
    d->mon = hi(r.dx);
    d->day = lo(r.dx);
    d->dow = lo(r.ax);
}

uint8_t dossetdate(const DosDate *d)
{
    Regs r = {0x2B00, 0, d->year, hilo(d->mon, d->day)};
    int21(&r);
    return lo(r.ax);
}

void dosgettime(DosTime *t)
{
    Regs r = {0x2C00, 0, 0, 0};
    int21(&r);
    t->hour = hi(r.cx);
    t->min = lo(r.cx);
    t->sec = hi(r.dx);
    t->hund = lo(r.dx);
}

uint8_t dossettime(const DosTime *t)
{
    Regs r = {0x2D00, 0, hilo(t->hour, t->min), hilo(t->sec, t->hund)};
    int21(&r);
    return lo(r.ax);
}

// DOS keeps no time zone: the clock takes whatever local time it is given.
void pczone(int16_t, int16_t, int16_t, const DosDate *, const DosTime *) {}
