// DOS keeps its own clock: no time daemon takes samples.
#include "platform/platform.h"

int16_t refwanted(void) { return 0; }

int16_t refsample(const RefTime *) { return 0; }

int16_t refrtc(void) { return 0; }
