// The one configuration record and its built-in values.
#include "config/config.h"

#include "platform/platform.h"

// Tone dialling through an outside line ("9,"), then a number reserved for
// examples (555-0100 to 555-0199), which no one answers: a real call needs
// the service's number in krondal.cfg. The reader replaces everything from
// the fourth character on.
constexpr ConfigRecord cfgbuiltin = {
    -7,                      // utcdif: Mountain Standard Time
    1,                       // dsflag
    0,                       // cmport: COM1
    "ATDT9,15555550123\r",   // telnum
    1,                       // atflag
    0,                       // debug
    1,                       // echo
    1,                       // hs: 1200 bit/s
    0,                       // retry
    0,                       // spflag
    0,                       // lpt1
    0x37a,                   // lpadr
#ifndef KRONDALB
    0,                       // portadr
#endif
    1,                       // setclk
    0,                       // wrtdif
};

// A constant copy of the built-in values: the record is in the data image
// and needs no start-up code.
ConfigRecord cfg PCDATA = cfgbuiltin;

int16_t onedial(void)
{
    char mode = cfg.telnum[3];
    return mode == 'T' || mode == 't' || mode == 'P' || mode == 'p';
}
