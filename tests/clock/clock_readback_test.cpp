// Reading the clocks back after a set: to within a tick for DOS, a second
// for the CMOS clock, also when midnight has passed since.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>

#include "clock/readback.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace {

// The read-back alone, with no reading from before the set.
int16_t cmosheldalone(const RtcDate *d, const RtcTime *t) { return cmosheld(d, t, nullptr); }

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

TEST(ClockReadback, DosClockWithinATick)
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

TEST(ClockReadback, CmosClockWithinASecond)
{
    const Case<RtcDate, RtcTime> cases[] = {
        {"at once", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, 0, true},
        {"a second on", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, kSec, true},
        {"two seconds on", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, 2 * kSec, false},
        {"over midnight into the next century", {0x19, 0x99, 0x12, 0x31}, {0x23, 0x59, 0x59, 0}, kSec, true},
        {"over midnight, too late", {0x19, 0x99, 0x12, 0x31}, {0x23, 0x59, 0x59, 0}, 3 * kSec, false},
    };
    expectheld(cases, rtcsettime, rtcsetdate, cmosheldalone);
}

TEST(ClockReadback, ClockThatCannotBeReadDoesNotHold)
{
    vpc::Setup s;
    s.rtc = vpc::Setup::RtcNone;
    const Case<RtcDate, RtcTime> cases[] = {{"none", {0x19, 0x98, 0x06, 0x30}, {0x12, 0x00, 0x00, 0}, 0, false}};
    expectheld(cases, rtcsettime, rtcsetdate, cmosheldalone, s);
}

// Midnight falling amid the read-back's own reads (the time read on one
// day, the date on the next) is no reason to say a set did not take:
// swept a microsecond apart over the place where the clock passes it.
template <class Date, class Time>
void expectheldamid(const Date &d, const Time &t, uint8_t (*settime)(const Time *),
                    uint8_t (*setdate)(const Date *), int16_t (*held)(const Date *, const Time *),
                    const std::function<double(vpc::Machine &)> &day)
{
    peer::Nanos wrap = 0;  // from the set to the clock's midnight
    {
        vpc::Machine m;
        m.exec([&] {
            settime(&t);
            setdate(&d);
            const peer::Nanos set = m.now();
            const double first = day(m);
            while (day(m) == first) m.idle(1000);
            wrap = m.now() - set;
        });
    }
    for (peer::Nanos back = 0; back <= 60000; back += 1000) {
        vpc::Machine m;
        int16_t h = -1;
        m.exec([&] {
            settime(&t);
            setdate(&d);
            m.idle(wrap - back);
            h = held(&d, &t);
        });
        EXPECT_EQ(h, 1) << "midnight " << back << " ns after the read-back began";
    }
}

TEST(ClockReadback, MidnightAmidTheReadsStillHolds)
{
    expectheldamid(DosDate{1998, 12, 31, 0}, DosTime{23, 59, 59, 99}, dossettime, dossetdate, dosheld,
                   [](vpc::Machine &m) { return std::floor((m.dosminustrue() + m.truelocal()) / 86400.0); });
    expectheldamid(RtcDate{0x19, 0x98, 0x12, 0x31}, RtcTime{0x23, 0x59, 0x59, 0}, rtcsettime, rtcsetdate,
                   cmosheldalone,
                   [](vpc::Machine &m) { return std::floor((m.cmosminustrue() + m.truelocal()) / 86400.0); });
}

}  // namespace
