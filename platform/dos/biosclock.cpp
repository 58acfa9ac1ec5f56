// The BIOS tick count and the real-time clock, INT 1Ah.
#include "platform/dos/intr.h"
#include "platform/platform.h"

uint32_t biosticks(uint8_t *midnight)
{
    Regs r = {0x0000, 0, 0, 0};
    int1a(&r);
    if (midnight) *midnight = lo(r.ax);
    return (r.cx & 0xFFFF) << 16 | (r.dx & 0xFFFF);
}

// The BIOS keeps the flag in the byte at 0040:0070; one byte store, so
// the timer interrupt cannot come between.
void biosmidnight(uint8_t flag)
{
    if (!flag) return;
    asm volatile("pushw %%es\n\t"
                 "movw %w0, %%es\n\t"
                 "movb %b1, %%es:0x70\n\t"
                 "popw %%es"
                 :
                 : "r"((uint16_t)0x40), "q"(flag)
                 : "memory");
}

uint8_t rtcgettime(RtcTime *t)
{
    Regs r = {0x0200, 0, 0, 0};
    uint8_t cf = int1a(&r);
    t->hour = hi(r.cx);
    t->min = lo(r.cx);
    t->sec = hi(r.dx);
    t->dst = lo(r.dx);
    return cf;
}

uint8_t rtcsettime(const RtcTime *t)
{
    Regs r = {0x0300, 0, hilo(t->hour, t->min), hilo(t->sec, t->dst)};
    return int1a(&r);
}

uint8_t rtcgetdate(RtcDate *d)
{
    Regs r = {0x0400, 0, 0, 0};
    uint8_t cf = int1a(&r);
    d->century = hi(r.cx);
    d->year = lo(r.cx);
    d->mon = hi(r.dx);
    d->day = lo(r.dx);
    return cf;
}

uint8_t rtcsetdate(const RtcDate *d)
{
    Regs r = {0x0500, 0, hilo(d->century, d->year), hilo(d->mon, d->day)};
    return int1a(&r);
}
