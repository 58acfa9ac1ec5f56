// The report half of the clock comparison: how far the clocks, as read at
// diftim's entry, are from a received line.
#ifndef KRONDAL_COMPARE_H
#define KRONDAL_COMPARE_H

#include "records/records.h"

// Decodes the line and reports how far each clock is from it.
void cmpclocks(const char *line, const ClockReading *r);

#endif
