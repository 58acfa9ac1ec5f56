// The reference-clock mode of the Linux build (--shm UNIT): the lines in
// sequence go to a time daemon as samples, and the clocks are not set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/shm.h"

namespace host {

struct RefClock {
    int unit = -1;     // the SHM unit; -1: the mode is off
    int samples = 16;  // samples wanted of a call
    bool rtc = false;  // the RTC set all the same, from the first sample's line
    ShmUnit shm;
};
RefClock &refclock();

// log2 of one character's time on the line at `baud`, rounded up: the
// marker's arrival is known no better than that.
int serialprecision(std::int32_t baud);

}  // namespace host
