// The one record of all settings of a run, and the configuration file reader.
#ifndef KRONDAL_CONFIG_H
#define KRONDAL_CONFIG_H

#include <stdint.h>

// KRONDALB is defined when building krondalb (BIOS serial services).
struct ConfigRecord {
    int16_t utcdif;    // hours added to UTC to get local standard time
    int16_t dsflag;    // non-zero: apply the line's daylight-saving code
    int16_t cmport;    // 0..3 = COM1..COM4; -1 = explicit portadr (krondal)
    char telnum[30];   // "ATD" + dial text + CR + NUL
    int16_t atflag;    // non-zero: battery CMOS clock present
    int16_t debug;     // 1: diagnostic output
    int16_t echo;      // 1: modem replies required before the call result
    int16_t hs;        // serial speed code 0..6
    int16_t retry;     // 0 none, -1 ask, n > 0 up to n redials
    int16_t spflag;    // 1: follow the modem's connect speed
    int16_t lpt1;      // 1: pulse the printer port per line
    uint16_t lpadr;    // printer-port data register
#ifndef KRONDALB
    uint16_t portadr;  // UART base address
#endif
    int16_t setclk;    // 1: set the clocks
    int16_t wrtdif;    // 0 off, 1 record, 2 record and rate
};

extern ConfigRecord cfg;
extern const ConfigRecord cfgbuiltin;  // the built-in values

void rdcfg(void);
// 1 when the dial text is one dial command, T or P (tone or pulse), that
// makes the modem dial; 0 for dialling by hand or a list of commands.
int16_t onedial(void);

#endif
