// The host's hardware map, like a PC's setup: which device or file stands
// for each part of the machine. Read from the environment; each variable
// has a default that fits a standard Linux PC.
#pragma once

#include <string>

namespace host {

struct Settings {
    std::string com[4];  // KRONDAL_COM1..4: serial devices (/dev/ttyS0..3)
    std::string clock;   // KRONDAL_CLOCK: "system", or an offset file
    std::string rtc;     // KRONDAL_RTC: an RTC device under /dev, or an offset file
    std::string lpt1;    // KRONDAL_LPT1: a parallel-port device (/dev/parport0)

    static Settings fromenv();
    bool systemclock() const { return clock == "system"; }
    bool rtcdevice() const { return rtc.rfind("/dev/", 0) == 0; }
};

}  // namespace host
