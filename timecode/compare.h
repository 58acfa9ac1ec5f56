// The clock comparison in its two halves: the readings that diftim takes
// at its entry, and the report made from them against a received line.
#ifndef KRONDAL_COMPARE_H
#define KRONDAL_COMPARE_H

#include <stdint.h>

#include "platform/platform.h"

struct ClockReading {
    DosTime t;     // DOS time
    float f;       // tickfrac right after it: share of the tick still to run
    DosDate d;     // DOS date
    RtcTime rt;    // real-time clock, read only when atflag is set
    RtcDate rd;
};

// Reads every clock, in the order DOS time, tickfrac, DOS date, then (with
// atflag) real-time clock time and date.
void rdclocks(ClockReading *r);
// Decodes the line and reports how far each clock is from it.
void cmpclocks(const char *line, const ClockReading *r);

#endif
