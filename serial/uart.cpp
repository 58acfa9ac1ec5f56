// krondal's serial port: the 8250 UART driven through its registers.
#include "config/config.h"
#include "platform/platform.h"
#include "pulse/pulse.h"
#include "serial/port.h"
#include "serial/serial.h"

// Register offsets from the base address.
enum { RBR = 0, THR = 0, DLL = 0, IER = 1, DLM = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6 };
enum { LCR_8N1 = 0x03, LCR_DLAB = 0x80, MCR_DTR_RTS = 0x03 };

// 115200 / baud for speed codes 0 to 6; anything else runs at 1200.
static uint16_t divisor(int16_t code)
{
    switch (code) {
    case 0: return 384;
    case 1: return 96;
    case 2: return 48;
    case 3: return 24;
    case 4: return 12;
    case 5: return 8;
    case 6: return 6;
    default: return 96;
    }
}

// The registers as the program found them.
static struct {
    uint8_t ier, lcr, mcr, dll, dlm;
} found PCDATA;

void cominit(void)
{
    if (cfg.cmport >= 0) {
        cfg.portadr = peekw(0x40, (uint16_t)(2 * cfg.cmport));
        if (cfg.portadr == 0) noport();
    }
    // Where no card answers, the bus reads 0xFF; an 8250's interrupt
    // identification never has bits 4 and 5 set.
    if (inportb(cfg.portadr + IIR) == 0xFF) noport();
    comfound();
    outportb(cfg.portadr + IER, 0x00);  // no UART interrupts: everything is polled
    outportb(cfg.portadr + MCR, MCR_DTR_RTS);
    setspd(cfg.hs);
    // Give the modem time to answer DTR before its status is looked at.
    wait1s();
    wait1s();
    wait1s();
    dsrwarn(inportb(cfg.portadr + MSR));
    if (cfg.lpt1) lpcheck();  // printer-port check, last step of initialisation
}

void setspd(int16_t code)
{
    uint16_t d = divisor(code);
    outportb(cfg.portadr + LCR, LCR_DLAB | LCR_8N1);
    outportb(cfg.portadr + DLL, (uint8_t)(d & 0xff));
    outportb(cfg.portadr + DLM, (uint8_t)(d >> 8));
    outportb(cfg.portadr + LCR, LCR_8N1);
    spdset(code);
}

void portstat(uint8_t *lsr, uint8_t *msr)
{
    *lsr = inportb(cfg.portadr + LSR);
    *msr = inportb(cfg.portadr + MSR);
}

void portfound(void)
{
    found.ier = inportb(cfg.portadr + IER);
    found.lcr = inportb(cfg.portadr + LCR);
    found.mcr = inportb(cfg.portadr + MCR);
    outportb(cfg.portadr + LCR, (uint8_t)(found.lcr | LCR_DLAB));
    found.dll = inportb(cfg.portadr + DLL);
    found.dlm = inportb(cfg.portadr + DLM);
    outportb(cfg.portadr + LCR, found.lcr);
}

void portasfound(void)
{
    outportb(cfg.portadr + LCR, (uint8_t)(found.lcr | LCR_DLAB));
    outportb(cfg.portadr + DLL, found.dll);
    outportb(cfg.portadr + DLM, found.dlm);
    outportb(cfg.portadr + LCR, found.lcr);
    outportb(cfg.portadr + IER, found.ier);
    outportb(cfg.portadr + MCR, found.mcr);
}

uint8_t portmcr(void) { return inportb(cfg.portadr + MCR); }

void setmcr(uint8_t mcr) { outportb(cfg.portadr + MCR, mcr); }

int16_t portget(void) { return inportb(cfg.portadr + RBR); }

uint8_t portlsr(void) { return inportb(cfg.portadr + LSR); }

int16_t portput(uint8_t ch)
{
    outportb(cfg.portadr + THR, ch);
    return 1;
}
