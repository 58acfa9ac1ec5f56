// The modem-ready warning at the end of port initialisation.
#include "config/config.h"
#include "platform/platform.h"
#include "serial/port.h"

void dsrwarn(uint8_t msr)
{
    // Only a dial string that makes the modem dial needs it ready now.
    if (onedial() && !(msr & MSR_DSR)) {
        fprintf(conout(), "\nWarning!  modem does not ");
        fprintf(conout(), "show data set ready (DSR).");
    }
}
