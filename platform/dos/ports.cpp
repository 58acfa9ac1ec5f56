// The BIOS data area and the I/O ports.
#include "platform/platform.h"

// The compiler takes DS = ES = SS for granted, so the far read borrows ES
// for one instruction and gives it back.
uint16_t peekw(uint16_t seg, uint16_t off)
{
    uint16_t w;
    asm volatile("pushw %%es\n\t"
                 "movw %w1, %%es\n\t"
                 "movw %%es:(%w2), %w0\n\t"
                 "popw %%es"
                 : "=r"(w)
                 : "r"(seg), "b"(off));
    return w;
}

uint8_t inportb(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
    return v;
}

void outportb(uint16_t port, uint8_t val) { asm volatile("outb %b0, %w1" : : "a"(val), "Nd"(port)); }
