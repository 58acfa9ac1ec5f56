// The records that the time-code, clock and difference-file subsystems
// hand each other: a received line's time, the clocks as read at one
// instant, and a record of the difference file.
#ifndef KRONDAL_RECORDS_H
#define KRONDAL_RECORDS_H

#include <stdint.h>

#include "platform/platform.h"

struct ReceivedTime {
    int16_t yr;    // years since 1900
    int16_t mon;
    int16_t day;
    int16_t hour;  // local time
    int16_t min;
    int16_t sec;
};

// The clocks as the comparison and the difference record take them, as of
// one instant.
struct ClockReading {
    DosTime t;        // DOS time
    float f;          // share of t's tick still to run, as tickfrac gives it
    DosDate d;        // DOS date of the same day as t
    RtcTime rt;       // real-time clock, read only when atflag is set
    RtcDate rd;       // its date, of the same day as rt
    int16_t rtcfail;  // 1: the BIOS reported a failed real-time clock read
    uint16_t tick;    // low word of the BIOS tick count in which t was read
};

// One record of the difference file: its date and time, and each clock's
// difference with its unit letter.
struct PrevDiff {
    int16_t yr, mon, day, hour, min, sec;
    float compdif;
    char compunit;
    float cmosdif;
    char cmosunit;
};

#endif
