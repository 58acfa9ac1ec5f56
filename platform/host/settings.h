// The host's hardware map, like a PC's setup: which device or file stands
// for each part of the machine. Read from the environment; each variable
// has a default that fits a standard Linux PC. A privileged run takes it
// from a file that only root can change, and the zone only from the
// system's zone files.
#pragma once

#include <string>

namespace host {

struct Settings {
    std::string com[4];  // KRONDAL_COM1..4: serial devices (/dev/ttyS0..3)
    std::string clock;   // KRONDAL_CLOCK: "system", or an offset file
    std::string rtc;     // KRONDAL_RTC: an RTC device under /dev, or an offset file
    std::string lpt1;    // KRONDAL_LPT1: a parallel-port device (/dev/parport0)
    std::string problem; // what keeps the map from being taken; empty when fine

    // From the environment; in a privileged run from /etc/krondal.conf
    // instead, and with a TZ that names a file outside the zone directory
    // taken out of the environment.
    static Settings fromenv();
    // From `path`: lines NAME=value of the variables above, blank lines and
    // # comments. A missing file gives the defaults; one that is not a
    // regular file owned by root and writable by no one else is a problem.
    static Settings fromconf(const std::string &path);
    bool systemclock() const { return clock == "system"; }
    bool rtcdevice() const { return rtc.rfind("/dev/", 0) == 0; }
};

constexpr const char *kZoneDir = "/usr/share/zoneinfo/";

// Whether TZ's value may be used by a privileged run: a rule in the
// POSIX form, or a file of the system's zone directory.
bool zonetrusted(const std::string &tz);

}  // namespace host
