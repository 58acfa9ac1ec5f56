// Dialling the service and hanging up.
#ifndef KRONDAL_MODEM_H
#define KRONDAL_MODEM_H

#include <stdint.h>

int16_t dialup(void);  // 1 connected, 0 not
void hangup(void);

// 1 when the dial string marks a call dialled by hand (no modem commands).
int16_t handdial(void);

#endif
