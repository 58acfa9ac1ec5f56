// Every end of the program once the port is open comes here: the normal
// end, the abnormal ends and the user's break all leave the modem hung up
// and the port as the program found it.
#include "modem/modem.h"
#include "platform/platform.h"
#include "serial/serial.h"

// 1 once the program is on its way out: a break then changes neither what
// is sent nor the status.
static int16_t ending PCDATA = 0;

// DTR dropped hangs up a modem that follows it. One that ignores DTR still
// shows carrier afterwards and gets what the hang-up has not sent yet of
// the escape and the hang-up commands.
static void leave(int16_t sent)
{
    ending = 1;
    brkwaits(0);
    pcbreak();  // a break key left waiting is taken, not left to the next program
    comhup();
    if (!sent && carrier() && !handdial()) {
        wait1s();  // with the drop, more silence than the escape's guard time
        modemhup();
    }
    comclose();
}

int16_t callover(int16_t status)
{
    leave(1);
    return status;
}

void callend(int16_t status) { pcexit(callover(status)); }

void callabort(void)
{
    leave(0);
    pcabort();
}

void brkchk(void)
{
    if (ending) return;
    int16_t status = pcbreak();
    if (status == 0) return;
    fprintf(conout(), "\n Call broken off.");
    leave(0);
    pcexit(status);
}
