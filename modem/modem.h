// Dialling the service and hanging up.
#ifndef KRONDAL_MODEM_H
#define KRONDAL_MODEM_H

#include <stdint.h>

int16_t dialup(void);  // 1 connected, 0 not
// Tells the service to stop and hangs up; 1 when the hang-up was sent, 0
// when the writes failed (said on the console).
int16_t hangup(void);
// The modem's part of it: escape, hang-up and reset; 1 when the escape and
// the hang-up were sent. Called again after a break cut it short, it sends
// only what it has not sent.
int16_t modemhup(void);

// The ends of the program once cominit has run: the modem hung up, by DTR
// and, where the line still stands, by its commands, and the port as found;
// then the program's return with `status` (callover gives it back), the
// normal exit with it, or the abnormal end.
int16_t callover(int16_t status);
[[noreturn]] void callend(int16_t status);
[[noreturn]] void callabort(void);
// Asked after every wait of the call (the waits give up at a break): when
// the user has broken the call off, it ends there with "Call broken off."
// and the status pcbreak gives. Once the program is on its way out (the
// hang-up done, or the call broken off), it does nothing.
void brkchk(void);

// 1 when the dial string marks a call dialled by hand (no modem commands).
int16_t handdial(void);

#endif
