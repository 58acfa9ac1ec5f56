// krondalb's serial port: the BIOS serial services, COM1 or COM2.
#include "config/config.h"
#include "platform/platform.h"
#include "pulse/pulse.h"
#include "serial/port.h"
#include "serial/serial.h"

// INT 14h parameter byte (speed, 8 data bits, no parity, 1 stop bit) for
// speed codes 0 to 4; the BIOS goes no faster than 9600, so anything else
// runs at 1200.
static uint8_t param(int16_t code)
{
    switch (code) {
    case 0: return 0x43;
    case 1: return 0x83;
    case 2: return 0xA3;
    case 3: return 0xC3;
    case 4: return 0xE3;
    default: return 0x83;
    }
}

// Programs the port for a speed code; the status the BIOS returns.
static uint16_t init(int16_t code)
{
    spdset(code);
    return int14init((uint16_t)cfg.cmport, param(code));
}

void cominit(void)
{
    // An IBM BIOS answers for a port its data area does not list as if a
    // character were always there: the program would wait on it for ever.
    if (peekw(0x40, (uint16_t)(2 * cfg.cmport)) == 0) noport();
    comfound();
    // The status of the initialisation itself decides the DSR warning.
    uint16_t ax = init(cfg.hs);
    dsrwarn((uint8_t)(ax & 0xff));
    if (cfg.lpt1) lpcheck();  // printer-port check, last step of initialisation
}

void setspd(int16_t code) { init(code); }

// The modem control register through the BIOS's extended port control;
// an older BIOS lacks it and leaves BL as it was, which no register holds
// (bits 5 to 7 read 0).
enum { NOMCR = 0xFF, MCRBITS = 0x1F };
static uint8_t foundmcr PCDATA = NOMCR;

uint8_t portmcr(void)
{
    uint8_t mcr = NOMCR;
    int14ctrl((uint16_t)cfg.cmport, 0, &mcr);
    return mcr;
}

void setmcr(uint8_t mcr)
{
    if ((mcr & ~MCRBITS) == 0) int14ctrl((uint16_t)cfg.cmport, 1, &mcr);
}

void portfound(void) { foundmcr = portmcr(); }

// The BIOS cannot tell the speed it found: that stays as the call left it.
void portasfound(void) { setmcr(foundmcr); }

void portstat(uint8_t *lsr, uint8_t *msr)
{
    uint16_t ax = int14stat((uint16_t)cfg.cmport);
    *lsr = (uint8_t)(ax >> 8);
    *msr = (uint8_t)(ax & 0xff);
}

int16_t portget(void)
{
    uint16_t ax = int14recv((uint16_t)cfg.cmport);
    return (ax & 0x8000) ? -1 : (int16_t)(ax & 0xff);
}

uint8_t portlsr(void) { return (uint8_t)(int14stat((uint16_t)cfg.cmport) >> 8); }

// The BIOS gives up on a character when the modem does not show DSR and
// CTS within its wait: then nothing was sent.
int16_t portput(uint8_t ch) { return (int14send((uint16_t)cfg.cmport, ch) & 0x8000) == 0; }
