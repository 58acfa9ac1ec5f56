// What the DOS platform asks of the run-time besides the C functions.
#ifndef KRONDAL_DOS_RT_H
#define KRONDAL_DOS_RT_H

#include <stdio.h>

// Opens a file of the current directory as a DOS text-mode stream: modes
// "rt", "wt", "at", "r+t" (the 't' may be left out). Null when the mode is
// not one of these, no stream is free or DOS does not open the file.
FILE *rtopen(const char *name, const char *mode);
// Writes out what every open stream holds; before the program ends.
void rtflush(void);

#endif
