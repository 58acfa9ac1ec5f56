// The console is DOS handles 0, 1 and 2 as the run-time's standard streams.
#include "platform/platform.h"

FILE *conout(void) { return stdout; }
FILE *conin(void) { return stdin; }
FILE *conerr(void) { return stderr; }
