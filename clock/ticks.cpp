// The BIOS tick count as the program polls it.
#include "clock/clock.h"
#include "platform/platform.h"

uint16_t ticklow(void) { return (uint16_t)biosticks(0); }
