// The PC notes no moment at which a character reached the serial port:
// the program measures it with the BIOS tick count.
#include "platform/platform.h"

int16_t rxtick(uint16_t *, float *) { return 0; }
