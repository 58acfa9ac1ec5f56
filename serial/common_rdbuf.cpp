// Reading one line: up to a terminator, the 280th character or a lost
// line, with a time-out on the silence before each character and, for a
// read within a longer wait, on the whole of that wait.
#include "clock/clock.h"
#include "config/config.h"
#include "platform/platform.h"
#include "serial/port.h"
#include "serial/serial.h"

static int16_t timedout(char *buf, int16_t n)
{
    buf[n] = 0;
    if (cfg.debug) fprintf(conout(), "\n timeout in rdbuf, %d chars rec'd.,\n %s", n, buf);
    return 0;
}

int16_t rdbuf(char *buf, int16_t t1, int16_t t2, int16_t t3, int16_t timeout)
{
    return rdbufin(buf, t1, t2, t3, timeout, 0);
}

int16_t rdbufin(char *buf, int16_t t1, int16_t t2, int16_t t3, int16_t timeout, int32_t *left)
{
    int16_t n = 0;
    uint16_t whole = left ? ticklow() : 0;  // the tick last counted against *left
    for (;;) {
        // Counted in a wider type so that a large positive timeout still
        // gives up at the first tick change.
        int32_t count = timeout;
        uint16_t ref = ticklow();
        uint8_t lsr, msr;
        for (;;) {
            portstat(&lsr, &msr);
            uint16_t tick = ticklow();
            // Every change counts against the whole wait, also one that
            // fell while the last character was being stored.
            if (left && tick != whole) {
                whole = tick;
                if (--*left <= 0) return timedout(buf, n);
            }
            if (tick != ref) {
                if (brkcut()) {
                    buf[n] = 0;
                    return 0;
                }
                if (++count >= 0) return timedout(buf, n);
                ref = tick;
            }
            if (lsr & LSR_DR) break;
        }
        // The BIOS gives up on a character it cannot take (no DSR): it stays
        // in the UART, and every later poll would find it again.
        int16_t got = portget();
        if (got < 0) return timedout(buf, n);
        char c = (char)(got & 0x7f);
        buf[n++] = c;
        // Nothing at all on the modem status: the modem is gone.
        if (msr == 0) {
            buf[n] = 0;
            if (cfg.debug) fprintf(conout(), "\nCTS or DCD lost.");
            return n;
        }
        if (n >= LINEMAX || c == t1 || c == t2 || c == t3) {
            buf[n] = 0;
            return n;
        }
    }
}
