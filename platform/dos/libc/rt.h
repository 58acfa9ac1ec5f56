// What the DOS platform asks of the run-time besides the C functions.
#ifndef KRONDAL_DOS_RT_H
#define KRONDAL_DOS_RT_H

#include <stdint.h>
#include <stdio.h>

// Opens a file of the current directory as a DOS text-mode stream: modes
// "rt", "wt", "at", "r+t" (the 't' may be left out). Null when the mode is
// not one of these, no stream is free or DOS does not open the file.
FILE *rtopen(const char *name, const char *mode);
// The DOS error code of the last rtopen that failed (4 when no stream was
// free, 1 for a mode it does not offer); 0 before any.
uint16_t rtopenerr(void);
// Writes out what every open stream holds; before the program ends.
void rtflush(void);

#endif
