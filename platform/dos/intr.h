// A software interrupt into DOS or the BIOS with the four general
// registers. The services may change the upper halves of the 32-bit
// registers, which 16-bit code does not preserve, so all four go in and
// come out whole; SI and DI are given up. The result is the carry flag.
#ifndef KRONDAL_DOS_INTR_H
#define KRONDAL_DOS_INTR_H

#include <stdint.h>

struct Regs {
    uint32_t ax, bx, cx, dx;
};

#define KRONDAL_INTCALL(name, vector)                                                      \
    static inline uint8_t name(Regs *r)                                                    \
    {                                                                                      \
        uint8_t cf;                                                                        \
        asm volatile("int $" #vector                                                       \
                     : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "=@ccc"(cf)     \
                     :                                                                     \
                     : "esi", "edi", "memory");                                            \
        return cf;                                                                         \
    }

KRONDAL_INTCALL(int21, 0x21)
KRONDAL_INTCALL(int1a, 0x1A)
KRONDAL_INTCALL(int14, 0x14)

#undef KRONDAL_INTCALL

// The register halves as the services name them.
static inline uint8_t hi(uint32_t r) { return (uint8_t)(r >> 8); }
static inline uint8_t lo(uint32_t r) { return (uint8_t)r; }
static inline uint32_t hilo(uint8_t h, uint8_t l) { return (uint32_t)h << 8 | l; }

#endif
