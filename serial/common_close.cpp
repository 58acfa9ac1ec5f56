// The port at the program's end: the modem hung up by dropping DTR, and
// the registers left as the program found them, on every way out.
#include "platform/platform.h"
#include "serial/port.h"
#include "serial/serial.h"

static int16_t opened PCDATA = 0;  // 1 once cominit has noted the port as found
static int16_t brkgiveup PCDATA = 0;  // brkwaits

void comfound(void)
{
    portfound();
    opened = 1;
    pcbrkon();  // from now on a break must hang up: the program ends the call itself
    brkgiveup = 1;
}

int16_t brkwaits(int16_t on)
{
    int16_t was = brkgiveup;
    brkgiveup = on;
    return was;
}

int16_t brkcut(void) { return brkgiveup && pcbreak() != 0; }

void comhup(void)
{
    if (!opened) return;
    uint8_t mcr = portmcr();
    setmcr((uint8_t)(mcr & ~MCR_DTR));
    wait1s();  // long enough for any modem to take the drop as a hang-up
    setmcr(mcr);
}

void comclose(void)
{
    if (!opened) return;
    opened = 0;
    portasfound();
}

int16_t carrier(void)
{
    uint8_t lsr, msr;
    portstat(&lsr, &msr);
    return (msr & MSR_DCD) != 0;
}
