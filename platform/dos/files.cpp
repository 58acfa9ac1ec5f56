// Files of the current directory as the run-time's text-mode streams.
#include "platform/dos/libc/rt.h"
#include "platform/platform.h"

FILE *dosopen(const char *name, const char *mode) { return rtopen(name, mode); }

uint16_t dosopenerr(void) { return rtopenerr(); }
