// Ending the call: "%" tells the service to stop; then the escape brings
// the modem to command mode for the hang-up and the reset. Replies are
// read only to let them pass; none changes what follows.
#include "config/config.h"
#include "modem/modem.h"
#include "platform/platform.h"
#include "serial/serial.h"

enum { TOHANGUP = -80 };  // about 4.4 s of silence

void hangup(void)
{
    char reply[LINEMAX + 1];
    modwrt("%");
    if (cfg.debug) fprintf(conout(), "\n Start hangup, send %%");
    for (int16_t i = 0; i < 4; i++) wait1s();
    if (handdial()) return;

    if (cfg.debug) fprintf(conout(), "\n Send +++ to Modem.");
    // Each "+" within the modem's guard time of the one before.
    modwrt("+");
    wait1s();
    modwrt("+");
    wait1s();
    modwrt("+");
    rdbuf(reply, 'K', '+', 'R', TOHANGUP);
    wait1s();

    if (cfg.debug) fprintf(conout(), "\n Send ATH0 to Modem.");
    modwrt("ATH0\r");
    rdbuf(reply, 'K', '\r', '0', TOHANGUP);
    wait1s();

    if (cfg.debug) fprintf(conout(), "\n send ATZ to Modem.");
    modwrt("ATZ\r");
    rdbuf(reply, 'K', '\r', '0', TOHANGUP);
    if (cfg.debug) fprintf(conout(), "\n Hangup Completed.");
}
