// Reading the clocks back after a set: to within a tick for DOS, a second
// for the CMOS clock, also when midnight has passed since.
#include <gtest/gtest.h>

#include <cstddef>

#include "clock/readback.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace {

using peer::kMs;
using peer::kSec;

// A set of one clock's date and time and what its read-back says.
template <class Date, class Time>
struct Case {
    const char *what;
    Date d;
    Time t;
    peer::Nanos after;  // from the set to the read-back
    bool held;
};

// Each case on a fresh machine: the time set, then the date, the wait, the read-back.
template <class Date, class Time, std::size_t N>
void expectheld(const Case<Date, Time> (&cases)[N], uint8_t (*settime)(const Time *),
                uint8_t (*setdate)(const Date *), int16_t (*held)(const Date *, const Time *),
                const vpc::Setup &s = vpc::Setup())
{
    for (const Case<Date, Time> &c : cases) {
        vpc::Machine m(s);
        int16_t h = -1;
        m.exec([&] {
            settime(&c.t);
            setdate(&c.d);
            m.idle(c.after);
            h = held(&c.d, &c.t);
        });
        EXPECT_EQ(h, c.held) << c.what;
    }
}

TEST(Readback, DosClockWithinATick)
{
    const Case<DosDate, DosTime> cases[] = {
        {"at once", {1998, 6, 30, 0}, {12, 0, 0, 10}, 0, true},
        {"a tick on", {1998, 6, 30, 0}, {12, 0, 0, 10}, 50 * kMs, true},
        {"three ticks on", {1998, 6, 30, 0}, {12, 0, 0, 10}, 170 * kMs, false},
        {"over midnight", {1998, 12, 31, 0}, {23, 59, 59, 99}, 30 * kMs, true},
        {"over midnight, too late", {1998, 12, 31, 0}, {23, 59, 59, 99}, 200 * kMs, false},
    };
    expectheld(cases, dossettime, dossetdate, dosheld);
}

TEST(Readback, CmosClockWithinASecond)
{
    const Case<RtcDate, RtcTime> cases[] = {
        {"at once", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, 0, true},
        {"a second on", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, kSec, true},
        {"two seconds on", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, 2 * kSec, false},
        {"over midnight into the next century", {0x19, 0x99, 0x12, 0x31}, {0x23, 0x59, 0x59, 0}, kSec, true},
        {"over midnight, too late", {0x19, 0x99, 0x12, 0x31}, {0x23, 0x59, 0x59, 0}, 3 * kSec, false},
    };
    expectheld(cases, rtcsettime, rtcsetdate, cmosheld);
}

TEST(Readback, ClockThatCannotBeReadDoesNotHold)
{
    vpc::Setup s;
    s.rtc = vpc::Setup::RtcCarry;
    const Case<RtcDate, RtcTime> cases[] = {{"carry", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, 0, false}};
    expectheld(cases, rtcsettime, rtcsetdate, cmosheld, s);
}

}  // namespace
