// A COM port the machine does not have ends the program before anything
// is sent: nothing would ever answer on it.
#include "config/config.h"
#include "platform/platform.h"
#include "serial/port.h"

void noport(void)
{
    fprintf(conout(), "\n Port COM%d not present in configuration.", cfg.cmport + 1);
    pcexit(2);
}
