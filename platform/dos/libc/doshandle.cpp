// The handle calls through INT 21h (see doshandle.h). Pointers are offsets
// in the program's one segment, which DS holds.
#include "platform/dos/libc/doshandle.h"

#include "platform/dos/intr.h"

enum { FAILONCRIT = 0x53 };  // DOS's error code of a call failed at a critical error

static uint8_t call(uint32_t ax, uint32_t bx, uint32_t cx, uint32_t dx, uint16_t *out)
{
    Regs r = {ax, bx, cx, dx};
    critical = 0;
    uint8_t cf = int21(&r);
    if (critical) {
        cf = 1;
        r.ax = FAILONCRIT;
    }
    if (out)
        *out = (uint16_t)r.ax;
    return cf;
}

uint8_t hopen(const char *name, uint8_t access, uint16_t *ax)
{
    return call(hilo(0x3D, access), 0, 0, (uint32_t)name, ax);
}

uint8_t hcreate(const char *name, uint16_t *ax)
{
    return call(0x3C00, 0, 0, (uint32_t)name, ax);
}

uint8_t hclose(uint16_t h)
{
    return call(0x3E00, h, 0, 0, 0);
}

uint8_t hread(uint16_t h, void *buf, uint16_t n, uint16_t *ax)
{
    return call(0x3F00, h, n, (uint32_t)buf, ax);
}

uint8_t hwrite(uint16_t h, const void *buf, uint16_t n, uint16_t *ax)
{
    return call(0x4000, h, n, (uint32_t)buf, ax);
}

uint8_t hseek(uint16_t h, uint8_t whence, int32_t off, uint32_t *pos)
{
    Regs r = {hilo(0x42, whence), h, (uint32_t)off >> 16, (uint32_t)off & 0xFFFF};
    critical = 0;
    uint8_t cf = int21(&r) | critical;
    *pos = (r.dx & 0xFFFF) << 16 | (r.ax & 0xFFFF);
    return cf;
}
