// Ending the call: "%" tells the service to stop; then the escape brings
// the modem to command mode for the hang-up and the reset. Replies are
// read only to let them pass; none changes what follows. What cannot be
// sent is no hang-up, and is said.
#include "config/config.h"
#include "modem/modem.h"
#include "platform/platform.h"
#include "serial/serial.h"

enum { TOHANGUP = -80 };  // about 4.4 s of silence

int16_t modemhup(void)
{
    char reply[LINEMAX + 1];
    if (cfg.debug) fprintf(conout(), "\n Send +++ to Modem.");
    // Each "+" within the modem's guard time of the one before.
    int16_t sent = modwrt("+");
    wait1s();
    sent &= modwrt("+");
    wait1s();
    sent &= modwrt("+");
    rdbuf(reply, 'K', '+', 'R', TOHANGUP);
    wait1s();

    if (cfg.debug) fprintf(conout(), "\n Send ATH0 to Modem.");
    sent &= modwrt("ATH0\r");
    rdbuf(reply, 'K', '\r', '0', TOHANGUP);
    wait1s();

    if (cfg.debug) fprintf(conout(), "\n send ATZ to Modem.");
    modwrt("ATZ\r");  // the reset: the modem is on the hook without it
    rdbuf(reply, 'K', '\r', '0', TOHANGUP);
    return sent;
}

int16_t hangup(void)
{
    modwrt("%");
    if (cfg.debug) fprintf(conout(), "\n Start hangup, send %%");
    for (int16_t i = 0; i < 4; i++) wait1s();
    // The user hangs up a call dialled by hand: only the service is told.
    if (handdial()) return 1;
    if (!modemhup()) {
        fprintf(conout(), "\n Hangup failed: commands not sent.");
        return 0;
    }
    if (cfg.debug) fprintf(conout(), "\n Hangup Completed.");
    return 1;
}
