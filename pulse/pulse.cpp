// The time-mark pulse on D0 of LPT1, and the test of the port behind it.
#include "pulse/pulse.h"

#include "config/config.h"
#include "platform/platform.h"

// A busy wait of n passes; volatile keeps the compiler from dropping it.
static void spin(int16_t n)
{
    volatile int16_t i = 0;
    while (i < n) i = (int16_t)(i + 1);
}

void lpcheck(void)
{
    cfg.lpadr = peekw(0x40, 0x08);
    if (cfg.lpadr == 0) {
        fprintf(conout(), "\n printer-port not installed in system.");
        fprintf(conout(), "\n pulsing selection disabled.");
        cfg.lpt1 = 0;
        return;
    }
    outportb(cfg.lpadr, 0x01);
    spin(200);
    // A real data register reads back what was written; a missing one floats.
    if ((inportb(cfg.lpadr) & 0x1f) == 1) {
        outportb(cfg.lpadr, 0x00);
        return;
    }
    fprintf(conout(), "\n printer-port does not respond to pulse.");
    fprintf(conout(), "\n pulsing selection will be disabled.");
    cfg.lpt1 = 0;
}

void lppulse(void)
{
    outportb(cfg.lpadr, 0x01);
    spin(3);
    outportb(cfg.lpadr, 0x00);
}
