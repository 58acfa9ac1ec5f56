// Calendar tables and the place of the time code within a line: shared by
// the decoder, the day count and the sequence check of this folder.
#ifndef KRONDAL_TCDATA_H
#define KRONDAL_TCDATA_H

#include <stdint.h>

extern const int16_t mdays[13];    // days in month, index 1..12
extern const int16_t mbefore[13];  // days before month in a common year

// A month as a table index: months outside 1..12 come from lines or clocks
// that hold no valid date and are clamped so that no lookup leaves a table.
int16_t monidx(int16_t mon);

// Offset of the time-code stretch: two characters before the first '-'.
// When that '-' begins a date ("YY-MM-DD") and a later date follows (two
// lines run together), the stretch is the last date's. A line whose '-' stands too early, or that
// has none, is taken from its start, so nothing before the line is read.
int16_t tcstart(const char *line);

#endif
