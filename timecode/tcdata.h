// The place of the time code within a line: shared by the decoder and the
// sequence check of this folder.
#ifndef KRONDAL_TCDATA_H
#define KRONDAL_TCDATA_H

#include <stdint.h>

// Offset of the time-code stretch: two characters before the first '-'.
// When that '-' begins a date ("YY-MM-DD") and a later date follows (two
// lines run together), the stretch is the last date's. A line whose '-' stands too early, or that
// has none, is taken from its start, so nothing before the line is read.
int16_t tcstart(const char *line);

#endif
