// The console is DOS handles 0, 1 and 2 as the run-time's standard streams.
#include "platform/dos/intr.h"
#include "platform/dos/libc/stream.h"
#include "platform/platform.h"

FILE *conout(void) { return stdout; }
FILE *conin(void) { return stdin; }
FILE *conerr(void) { return stderr; }

// What the stream holds first; then, for the console device only (IOCTL
// function 4400h: bit 7 a device, bit 0 the console's input), whether a
// key waits. A file or another device is read at once, to its end.
int16_t conready(void)
{
    Stream *in = &rtcon[0];
    if (in->back >= 0 || in->pos < in->len || (in->flags & (kEof | kErr))) return 1;
    Regs r = {0x4400, 0, 0, 0};
    if (int21(&r) || (r.dx & 0x81) != 0x81) return 1;
    r.ax = 0x0B00;
    int21(&r);
    return lo(r.ax) != 0;
}
