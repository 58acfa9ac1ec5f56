// Writing a string to the modem, character by character.
#include "clock/clock.h"
#include "platform/platform.h"
#include "serial/port.h"
#include "serial/serial.h"

// The transmitter has WRTPOLLS status polls to take the next character,
// and, when they pass first, WRTTICKS tick changes (two whole ticks at
// least, 0.11 s): a count of polls passes sooner on a faster PC than one
// character lasts at 300 bit/s (33 ms), the ticks do not.
enum { WRTPOLLS = 20000, WRTTICKS = 3 };

// 1 when the transmit holding register is empty in time, 0 when it stays full.
static int16_t thrfree(void)
{
    for (int16_t polls = 1; polls < WRTPOLLS; polls++)
        if (portlsr() & LSR_THRE) return 1;
    uint16_t ref = ticklow();
    int16_t changes = 0;
    while (changes < WRTTICKS) {
        if (portlsr() & LSR_THRE) return 1;
        uint16_t now = ticklow();
        if (now != ref) {
            changes++;
            ref = now;
        }
    }
    return 0;
}

int16_t modwrt(const char *s)
{
    for (; *s; s++) {
        if (!thrfree() || !portput((uint8_t)*s)) {
            fprintf(conout(), "\n Write failed. Modem not ready.");
            return 0;
        }
    }
    return 1;
}
