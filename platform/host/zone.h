// The host's time zone against the local time the program sets its clocks
// in. On Linux the DOS clock is the system clock seen in the zone of TZ;
// when the program's local time is another one, a set puts the system
// clock (and an RTC device) hours wrong, which breaks logs, schedules and
// certificates of the whole machine.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/host/rtcconv.h"

namespace host {

// The zone's offsets from UTC in seconds, in mid January and mid July of
// a year: the standard offset is the smaller, and the zone keeps daylight
// saving when they differ.
struct ZoneRule {
    long stdoff = 0;
    bool dst = false;
};
ZoneRule zonerule(int year);

// The offset from UTC, in seconds, of the program's local time at `utc`:
// standard time `stdoff` seconds east, an hour more on the US dates of
// daylight saving (from 02:00 of March's second Sunday to 02:00 daylight
// time of November's first) when `dst` is set. The service's codes follow
// these dates.
long usoffset(long stdoff, bool dst, std::time_t utc);

// Empty when the host zone's local time at `utc` is the program's, which
// stands `progoff` seconds east of UTC; otherwise both offsets then and
// the ways to mend it. The program's configuration: standard time
// `utcdif` hours from UTC, daylight saving when `dsflag` is set.
std::string zonemismatch(int utcdif, int dsflag, long progoff, std::time_t utc);

// Which clock a set would change.
enum class Clock { dos, rtc };

class ZoneGuard {
public:
    // The local time the program is about to set, told before it sets the
    // clocks, and its offset from UTC.
    void expect(int utcdif, int dsflag, long progoff, const Civil &local);
    // Whether a set of `clock` may go on. A real clock is refused when the
    // zones differ, with the reason on standard error; a virtual one (a
    // file) is set all the same, with a warning. Each is told once.
    bool allows(Clock clock, bool real);
    // The program's offset from UTC for its sets, once it has told it: the
    // reading it means where the host's local time comes twice.
    std::optional<long> offset() const { return offset_; }

private:
    std::string mismatch_;
    std::optional<long> offset_;
    unsigned told_ = 0;
};

}  // namespace host
