// The diagnostic echo of the configuration, right after it is read.
#include "config/config.h"
#include "driver/driver.h"
#include "platform/platform.h"

// Prints the settings in cfg to the console and changes none of them. The transport line is fixed
// by the build, through KRONDALB, and not by a setting.
void cfgecho(void)
{
    FILE *o = conout();
    fprintf(o, "\n input configuration \n %s", cfg.telnum);
    fprintf(o, "\n utcdif= %d", cfg.utcdif);
    // cmport counts from 0, so 0 prints as COM1; the -1 of an explicit UART address prints as
    // COM0.
    fprintf(o, "\n cmport= COM%1d", cfg.cmport + 1);
#ifdef KRONDALB
    fprintf(o, "\n i/o via calls to BIOS routines.");
#else
    fprintf(o, "\n i/o via direct operations on port.");
#endif
    fprintf(o, "\n atflag= %d", cfg.atflag);
    fprintf(o, "\n dsflag= %d", cfg.dsflag);
    fprintf(o, "\n echo  = %d", cfg.echo);
    fprintf(o, "\n hs    = %d", cfg.hs);
    fprintf(o, "\n lpt1  = %d", cfg.lpt1);
    fprintf(o, "\n lp adr= %x", cfg.lpadr);
    fprintf(o, "\n set clk ?, (1=y)= %d", cfg.setclk);
    fprintf(o, "\n wrt to file (1=y), (2=y & rate)=%d", cfg.wrtdif);
    // The sign of retry selects the wording: 0 none, negative ask first, positive the largest
    // number of redials.
    if (cfg.retry == 0)
        fprintf(o, "\n Program will not retry if BUSY or NO ANSWER");
    else if (cfg.retry < 0)
        fprintf(o, "\n Program will ask before each re-try.");
    else
        fprintf(o, "\n Up to %d retries if BUSY or NO ANSWER", cfg.retry);
}
