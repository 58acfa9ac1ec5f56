// Setting the clocks, packed BCD, and the position within a BIOS tick.
#ifndef KRONDAL_CLOCK_H
#define KRONDAL_CLOCK_H

#include <stdint.h>

void parset(const char *line);
uint8_t tobcd(int16_t n);
int16_t frombcd(uint16_t b);
float tickfrac(void);
// The low word of the BIOS tick count (INT 1Ah function 00h); the
// midnight flag stays for DOS.
uint16_t ticklow(void);

#endif
