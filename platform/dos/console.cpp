// The console is DOS handles 0, 1 and 2 as the run-time's standard streams.
#include <string.h>

#include "platform/dos/breaks.h"
#include "platform/dos/intr.h"
#include "platform/dos/libc/doshandle.h"
#include "platform/dos/libc/stream.h"
#include "platform/platform.h"

FILE *conout(void) { return stdout; }
FILE *conin(void) { return stdin; }
FILE *conerr(void) { return stderr; }

// 1 when the stream holds something (or has met its end or an error).
static int16_t held(void)
{
    Stream *in = &rtcon[0];
    return in->back >= 0 || in->pos < in->len || (in->flags & (kEof | kErr));
}

// Standard input is the console device (IOCTL function 4400h: bit 7 a
// device, bit 0 the console's input).
static int16_t keyboard(void)
{
    Regs r = {0x4400, 0, 0, 0};
    return !int21(&r) && (r.dx & 0x81) == 0x81;
}

// What the stream holds first; then, for the console device only, whether
// a key waits. A file or another device is read at once, to its end.
int16_t conready(void)
{
    if (held() || !keyboard()) return 1;
    Regs r = {0x0B00, 0, 0, 0};
    int21(&r);
    return lo(r.ax) != 0;
}

int16_t conkeys(void) { return !held() && keyboard(); }

// Function 06h gives its character in AL with ZF clear, ZF set when none.
static int16_t rawkey(void)
{
    uint32_t ax = 0x0600, dx = 0xFF;
    uint8_t none;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx), "=@ccz"(none) : : "ebx", "ecx", "esi", "edi", "memory");
    return none ? -1 : (int16_t)lo(ax);
}

int16_t conkey(void)
{
    int16_t c = rawkey();
    if (c == 0x03) brknote();
    if (c == 0) rawkey();  // the scan code of an extended key
    return c > 0 && c != 0x03 ? c : -1;
}

void conecho(const char *s)
{
    uint16_t put;
    hwrite(0, s, (uint16_t)strlen(s), &put);
}
