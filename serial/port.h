// What the shared serial code needs of the port, one set per build:
// uart.cpp reaches the 8250's registers, bios.cpp the INT 14h services.
#ifndef KRONDAL_SERIAL_PORT_H
#define KRONDAL_SERIAL_PORT_H

#include <stdint.h>

// Bits of the line status and modem status as the 8250 (and INT 14h) give them.
enum { LSR_DR = 0x01, LSR_THRE = 0x20 };
enum { MSR_DSR = 0x20, MSR_DCD = 0x80 };
enum { MCR_DTR = 0x01 };

// One status poll of rdbuf: line status, then modem status.
void portstat(uint8_t *lsr, uint8_t *msr);
// The received character; -1 when the port gave none (the BIOS's receive
// timed out, as it does when the modem does not show DSR).
int16_t portget(void);
uint8_t portlsr(void);         // one status poll of modwrt
int16_t portput(uint8_t ch);   // hands a character to the transmitter; 0 when not taken

// The modem-ready warning of cominit, given the modem status.
void dsrwarn(uint8_t msr);

// Notes the speed code the port has just been programmed to.
void spdset(int16_t code);

// The configured port is not there: the message, and the program ends.
[[noreturn]] void noport(void);

// What comclose puts back: portfound notes the port as cominit finds it,
// before it changes anything; comfound calls it and marks the port open.
void portfound(void);
void comfound(void);
// 1 when a wait is to give up: the call is broken off and brkwaits allows it.
int16_t brkcut(void);
// The modem control register: read, and written.
uint8_t portmcr(void);
void setmcr(uint8_t mcr);
// Everything portfound noted, back.
void portasfound(void);

#endif
