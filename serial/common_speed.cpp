// The speed code the port runs at: the configured one, until the dialler
// follows the modem to its connect speed. The service's line interval
// depends on it.
#include "config/config.h"
#include "platform/platform.h"
#include "serial/port.h"
#include "serial/serial.h"

static int16_t spdnow PCDATA = -1;  // -1: not programmed yet

void spdset(int16_t code) { spdnow = code; }

int16_t linespd(void) { return spdnow >= 0 ? spdnow : cfg.hs; }
