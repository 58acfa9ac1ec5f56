// The host's time zone against the local time the program sets its clocks
// in. On Linux the DOS clock is the system clock seen in the zone of TZ;
// when the program's local time is another one, a set puts the system
// clock (and an RTC device) hours wrong, which breaks logs, schedules and
// certificates of the whole machine.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The zone's offsets from UTC in seconds, in mid January and mid July of
// a year: the standard offset is the smaller, and the zone keeps daylight
// saving when they differ.
struct ZoneRule {
    long stdoff = 0;
    bool dst = false;
};
ZoneRule zonerule(int year);

// Empty when the zone keeps the program's local time (standard time
// utcdif hours from UTC, daylight saving when dsflag is set) in `year`;
// otherwise what differs, both offsets, and the two ways to mend it.
std::string zonemismatch(int utcdif, int dsflag, int year);

// Which clock a set would change.
enum class Clock { dos, rtc };

class ZoneGuard {
public:
    // The program's local time, told before it sets the clocks.
    void expect(int utcdif, int dsflag, int year) { mismatch_ = zonemismatch(utcdif, dsflag, year); }
    // Whether a set of `clock` may go on. A real clock is refused when the
    // zones differ, with the reason on standard error; a virtual one (a
    // file) is set all the same, with a warning. Each is told once.
    bool allows(Clock clock, bool real);

private:
    std::string mismatch_;
    unsigned told_ = 0;
};

}  // namespace host
