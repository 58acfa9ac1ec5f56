// Dialling the service and hanging up.
#ifndef KRONDAL_MODEM_H
#define KRONDAL_MODEM_H

#include <stdint.h>

int16_t dialup(void);  // 1 connected, 0 not
void hangup(void);

#endif
