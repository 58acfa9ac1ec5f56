// The lines of a call as a time daemon's samples, on a machine that takes
// them in place of the clock set.
#ifndef KRONDAL_REFLINE_H
#define KRONDAL_REFLINE_H

#include <stdint.h>

// Gives the time of a line of n characters that passed the sequence check
// to the time daemon, when it holds a time code and ended with its marker;
// releases the held pair (*count) at the minute's end, osec being the
// line's second. 1 when the sample was given.
int16_t refline(const char *line, int16_t n, int16_t *count, int16_t osec);

#endif
