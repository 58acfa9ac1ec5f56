// The serial port: open, change speed, write a string, read a line.
// krondal drives the 8250 UART's registers (uart.cpp); krondalb calls the
// BIOS serial services (bios.cpp). Callers cannot tell them apart.
#ifndef KRONDAL_SERIAL_H
#define KRONDAL_SERIAL_H

#include <stdint.h>

enum { NOTERM = 0x88 };       // a terminator argument that never matches
enum { LINEMAX = 280 };       // characters a read stores before its NUL

void cominit(void);
void setspd(int16_t code);
// The speed code the port runs at: cominit's hs, then the last setspd's.
int16_t linespd(void);
// 1 when every character went to the transmitter; 0 when it stayed full
// (the rest is dropped, with the message).
int16_t modwrt(const char *s);
// Reads into buf (at least LINEMAX + 1 bytes) up to t1, t2 or t3; timeout
// is a negative count of BIOS tick changes allowed per character.
// Returns the count stored (terminator included, NUL behind), 0 on time-out.
int16_t rdbuf(char *buf, int16_t t1, int16_t t2, int16_t t3, int16_t timeout);
// rdbuf within a wait that is bounded as a whole: *left counts the tick
// changes left to it, and the read fails as on a time-out when none is.
int16_t rdbufin(char *buf, int16_t t1, int16_t t2, int16_t t3, int16_t timeout, int32_t *left);

// Waits about one second: 18 changes of the DOS time's hundredths.
void wait1s(void);

// From cominit on, the waits give up as soon as the user has broken the
// call off (pcbreak): wait1s returns early, rdbuf returns 0 without its
// time-out message, and the caller, which knows what the call is doing,
// ends it. brkwaits(0), at the end of the call, lets the hang-up keep its
// timing whatever comes. Returns what it was, to be put back.
int16_t brkwaits(int16_t on);

// The modem hung up by DTR: DTR off for about a second, then back as it was.
void comhup(void);
// The port's registers back as cominit found them. Both do nothing before
// cominit has touched the port.
void comclose(void);
// 1 while the modem shows carrier (DCD).
int16_t carrier(void);

#endif
