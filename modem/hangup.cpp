// Ending the call: "%" tells the service to stop; then the escape brings
// the modem to command mode for the hang-up and the reset. Replies are
// read only to let them pass; none changes what follows. What cannot be
// sent is no hang-up, and is said. A break amid it drops DTR, and the
// hang-up goes on from where it stands: nothing is sent twice.
#include "clock/clock.h"
#include "config/config.h"
#include "modem/modem.h"
#include "platform/platform.h"
#include "serial/serial.h"

enum { TOHANGUP = -80 };  // about 4.4 s of silence
// Ticks of silence from this side after the escape before the hang-up
// command, about 1.5 s: more than the modem's guard time (1 s as shipped).
enum { ESCQUIET = 28 };

// How far the modem's hang-up has come.
enum { NOTYET, ESCAPED, HUNGUP };
static int16_t stage PCDATA = NOTYET;
static int16_t told PCDATA = 0;  // 1 once "%" has told the service to stop

// The waits of the hang-up, each followed by the break check when it gave up.
static void pause1s(void)
{
    wait1s();
    brkchk();
}

static void hear(char *reply, int16_t t1, int16_t t2, int16_t t3)
{
    if (rdbuf(reply, t1, t2, t3, TOHANGUP) == 0) brkchk();
}

int16_t modemhup(void)
{
    char reply[LINEMAX + 1];
    int16_t sent = 1;
    if (stage == NOTYET) {
        if (cfg.debug) fprintf(conout(), "\n Send +++ to Modem.");
        // Each "+" within the modem's guard time of the one before.
        sent &= modwrt("+");
        pause1s();
        sent &= modwrt("+");
        pause1s();
        sent &= modwrt("+");
        stage = ESCAPED;
        uint16_t escaped = ticklow();
        hear(reply, 'K', '+', 'R');
        // The modem takes the escape only after its guard time of silence
        // from here. A service not told to stop (a call broken off) goes on
        // sending: what the read meets first (a "+" of its lines, held in
        // the UART) must not bring the command inside it.
        do
            pause1s();
        while (!told && tickspan(escaped, ticklow()) < ESCQUIET);
    }
    if (stage == ESCAPED) {
        if (cfg.debug) fprintf(conout(), "\n Send ATH0 to Modem.");
        sent &= modwrt("ATH0\r");
        stage = HUNGUP;
        hear(reply, 'K', '\r', '0');
        pause1s();

        if (cfg.debug) fprintf(conout(), "\n send ATZ to Modem.");
        modwrt("ATZ\r");  // the reset: the modem is on the hook without it
        hear(reply, 'K', '\r', '0');
    }
    return sent;
}

int16_t hangup(void)
{
    modwrt("%");
    told = 1;
    if (cfg.debug) fprintf(conout(), "\n Start hangup, send %%");
    for (int16_t i = 0; i < 4; i++) pause1s();
    // The user hangs up a call dialled by hand: only the service is told.
    if (handdial()) return 1;
    if (!modemhup()) {
        fprintf(conout(), "\n Hangup failed: commands not sent.");
        return 0;
    }
    if (cfg.debug) fprintf(conout(), "\n Hangup Completed.");
    return 1;
}
