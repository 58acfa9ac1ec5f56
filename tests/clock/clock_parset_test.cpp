// Setting the DOS clock and the CMOS clock from a time-code line, on the
// virtual PC.
#include <gtest/gtest.h>

#include <string>

#include "clock/clock.h"
#include "config/config.h"
#include "platform/platform.h"
#include "peer/calendar.h"
#include "platform/vpc/machine.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::tcline;

struct After {
    std::string out;
    DosTime t{};
    DosDate d{};
    RtcTime rt{};
    RtcDate rd{};
    double cmosbefore = 0, cmosafter = 0;
    double startlocal = 0, dosafter = 0;  // true local time at the call; DOS clock minus it after
};

// Runs parset on a fresh machine and reads every clock back at once.
After setfrom(const std::string &line, int atflag, int dsflag, const vpc::Setup &s = vpc::Setup())
{
    vpc::Machine m(s);
    After a;
    a.cmosbefore = m.cmosminustrue();
    a.startlocal = m.truelocal();
    a.out = m.exec([&] {
                 cfg.atflag = static_cast<int16_t>(atflag);
                 cfg.dsflag = static_cast<int16_t>(dsflag);
                 cfg.utcdif = -7;
                 parset(line.c_str());
                 dosgettime(&a.t);
                 dosgetdate(&a.d);
                 rtcgettime(&a.rt);
                 rtcgetdate(&a.rd);
             }).out;
    a.cmosafter = m.cmosminustrue();
    a.dosafter = m.dosminustrue();
    return a;
}

// The marker of a line given to parset is taken to have come as parset was
// called: the DOS clock then counts from the line's time at that moment,
// to the nearest whole tick (DOS keeps whole ticks).
void expectfromcall(const After &a, int year, int mon, int day, int hour, int min, int sec, const char *what)
{
    double line = double(peer::daysof(year, mon, day)) * 86400.0 + hour * 3600.0 + min * 60.0 + sec;
    EXPECT_NEAR(a.dosafter, line - a.startlocal, 0.5 * 65536.0 / 1193182.0 + 0.001) << what;
}

const char *const kSet = "\n Computer clock set.";
const char *const kCmosSet = "\n CMOS clock set.";

TEST(ClockParset, SetsBothClocksToTheReceivedLocalTime)
{
    struct Case {
        const char *what;
        std::string line;
        int dsflag;
        int year, mon, day, hour, min, sec;
        unsigned century, yy, dst;
    } const cases[] = {
        {"daylight time", tcline(98, 7, 1, 19, 30, 15, 50), 1, 1998, 7, 1, 13, 30, 15, 0x19, 0x98, 0},
        {"dsflag 0", tcline(98, 7, 1, 19, 30, 15, 50), 0, 1998, 7, 1, 12, 30, 15, 0x19, 0x98, 0},
        {"year 99", tcline(99, 6, 15, 19, 0, 0, 0), 1, 1999, 6, 15, 12, 0, 0, 0x19, 0x99, 0},
        {"year 00", tcline(0, 6, 15, 19, 0, 0, 0), 1, 2000, 6, 15, 12, 0, 0, 0x20, 0x00, 0},
        {"year 79", tcline(79, 6, 15, 19, 0, 0, 0), 1, 2079, 6, 15, 12, 0, 0, 0x20, 0x79, 0},
        {"year 80", tcline(80, 6, 15, 19, 0, 0, 0), 1, 1980, 6, 15, 12, 0, 0, 0x19, 0x80, 0},
        {"back into the old year", tcline(0, 1, 1, 3, 59, 59, 0), 1, 1999, 12, 31, 20, 59, 59, 0x19, 0x99, 0},
    };
    for (const Case &c : cases) {
        const After a = setfrom(c.line, 1, c.dsflag);
        EXPECT_EQ(a.out, std::string(kSet) + kCmosSet) << c.what;
        EXPECT_EQ(a.d.year, c.year) << c.what;
        EXPECT_EQ(a.d.mon, c.mon) << c.what;
        EXPECT_EQ(a.d.day, c.day) << c.what;
        EXPECT_EQ(a.t.hour, c.hour) << c.what;
        EXPECT_EQ(a.t.min, c.min) << c.what;
        EXPECT_EQ(a.t.sec, c.sec) << c.what;
        expectfromcall(a, c.year, c.mon, c.day, c.hour, c.min, c.sec, c.what);
        EXPECT_EQ(a.rd.century, c.century) << c.what;
        EXPECT_EQ(a.rd.year, c.yy) << c.what;
        EXPECT_EQ(a.rd.mon, tobcd(static_cast<int16_t>(c.mon))) << c.what;
        EXPECT_EQ(a.rd.day, tobcd(static_cast<int16_t>(c.day))) << c.what;
        EXPECT_EQ(a.rt.hour, tobcd(static_cast<int16_t>(c.hour))) << c.what;
        EXPECT_EQ(a.rt.min, tobcd(static_cast<int16_t>(c.min))) << c.what;
        EXPECT_EQ(a.rt.sec, tobcd(static_cast<int16_t>(c.sec))) << c.what;
        EXPECT_EQ(a.rt.dst, c.dst) << c.what;
    }
}

// The BIOS tick count starts again at 0 at midnight, 0xB0 short of a turn
// of its low word: a DOS clock that passes midnight between the marker and
// the set still counts the few ticks between them, not an hour less 0xB0.
TEST(ClockParset, DosClockPassingMidnightBeforeTheSet)
{
    struct Case {
        const char *what;
        double before;  // seconds of the DOS clock's day left at the marker
    } const cases[] = {
        {"in the day's last tick", 0.03},
        {"two ticks before midnight", 0.12},
    };
    for (const Case &c : cases) {
        vpc::Setup s;
        s.clockoffset = 14 * 3600.0 - c.before;  // true local time 10:00
        const After a = setfrom(tcline(97, 12, 8, 17, 0, 0, 0), 0, 1, s);
        EXPECT_EQ(a.out, kSet) << c.what;
        EXPECT_EQ(a.t.hour, 10) << c.what;
        expectfromcall(a, 1997, 12, 8, 10, 0, 0, c.what);
    }
}

// A pair of lines is in time when its markers came one interval apart,
// counted in ticks of the count's low word: across midnight too, where
// the count starts again at 0 from 0x1800B0 (low word 0xB0).
TEST(ClockParset, MarkersOneIntervalApart)
{
    struct Case {
        const char *what;
        uint16_t a, b;  // the markers' ticks, each with 50 % of it still to run
        int16_t apart;
    } const cases[] = {
        {"18 ticks apart", 1000, 1018, 1},
        {"a second missing between them", 1000, 1036, 0},
        {"across the low word's turn", 65530, 12, 1},
        {"across midnight", 0xA0, 2, 1},
        {"across midnight, a second missing", 0xA0, 20, 0},
    };
    for (const Case &c : cases) {
        MarkTime a = {c.a, 50.0f, 0}, b = {c.b, 50.0f, 0};
        EXPECT_EQ(markint(&a, &b, 1), c.apart) << c.what;
    }
}

// The chip's own daylight-saving option moves its hour on the last Sundays
// of April and October, not on the dates the program keeps: set in the
// weeks between, the CMOS clock would go an hour wrong by itself. The
// program keeps the CMOS clock in local time on every call and never
// leaves the option on.
TEST(ClockParset, CmosClockNeverStepsOnItsOwnDates)
{
    struct Case {
        const char *what;
        std::string line;
    } const cases[] = {
        {"between the second Sunday of March and the last of April", tcline(25, 4, 20, 19, 0, 0, 50)},
        {"between the last Sunday of October and the first of November", tcline(25, 10, 20, 19, 0, 0, 50)},
    };
    for (const Case &c : cases) {
        vpc::Machine m;
        RtcTime rt{};
        m.exec([&] {
            cfg.atflag = 1;
            cfg.dsflag = 1;
            cfg.utcdif = -7;
            parset(c.line.c_str());
            rtcgettime(&rt);
        });
        EXPECT_EQ(rt.dst, 0) << c.what;
        double before = m.cmosminustrue();
        m.idle(10LL * 24 * 3600 * peer::kSec);  // over the chip's Sunday
        EXPECT_NEAR(m.cmosminustrue(), before, 1.0) << c.what;
    }
}

TEST(ClockParset, WithoutCmosOnlyTheDosClockIsSet)
{
    const After a = setfrom(tcline(98, 7, 1, 19, 30, 15, 50), 0, 1);
    EXPECT_EQ(a.out, kSet);
    EXPECT_EQ(a.t.hour, 13);
    EXPECT_EQ(a.t.sec, 15);
    EXPECT_NEAR(a.cmosafter, a.cmosbefore, 1.0);  // the CMOS clock ran on untouched
}

// A clock that was not set is not reported as set: a set that DOS or the
// BIOS refuses, and one that it accepts and ignores (as DOSBox does).
TEST(ClockParset, FailuresAreReported)
{
    struct Case {
        const char *what;
        std::string line;
        vpc::Setup::Rtc rtc;
        bool dosignores, rtcignores;
        std::string out;
    } const cases[] = {
        {"DOS rejects 31 June", tcline(98, 6, 31, 19, 0, 0, 0), vpc::Setup::RtcOk, false, false,
         "\n Computer clock could not be set.\n CMOS clock set."},
        {"DOS rejects minute 75", tcline(98, 6, 30, 19, 75, 0, 0), vpc::Setup::RtcOk, false, false,
         "\n Computer clock could not be set.\n CMOS clock set."},
        // The BIOS starts a clock that is not running before it sets it.
        {"real-time clock not running", tcline(98, 6, 30, 19, 0, 0, 0), vpc::Setup::RtcCarry, false, false,
         "\n Computer clock set.\n CMOS clock set."},
        {"no real-time clock", tcline(98, 6, 30, 19, 0, 0, 0), vpc::Setup::RtcNone, false, false,
         "\n Computer clock set.\n CMOS clock could not be set."},
        {"DOS ignores the time", tcline(98, 6, 30, 19, 0, 0, 0), vpc::Setup::RtcOk, true, false,
         "\n Computer clock could not be set.\n CMOS clock set."},
        {"the BIOS ignores the CMOS sets", tcline(98, 6, 30, 19, 0, 0, 0), vpc::Setup::RtcOk, false, true,
         "\n Computer clock set.\n CMOS clock could not be set."},
        {"both ignore their sets", tcline(98, 6, 30, 19, 0, 0, 0), vpc::Setup::RtcOk, true, true,
         "\n Computer clock could not be set.\n CMOS clock could not be set."},
    };
    for (const Case &c : cases) {
        vpc::Setup s;
        s.rtc = c.rtc;
        s.dosignoresets = c.dosignores;
        s.rtcignoresets = c.rtcignores;
        EXPECT_EQ(setfrom(c.line, 1, 1, s).out, c.out) << c.what;
    }
}

// A DOS and a BIOS that ignore sets, on clocks that hold the received time
// already (the DOS clock on time, the line's second now): nothing to report.
TEST(ClockParset, IgnoredSetsOfWhatTheClocksHoldAreNoFailure)
{
    vpc::Setup s;
    s.clockoffset = 0.0;
    s.dosignoresets = s.rtcignoresets = true;
    EXPECT_EQ(setfrom(tcline(97, 12, 8, 17, 0, 0, 0), 1, 1, s).out, std::string(kSet) + kCmosSet);
}

// The date stays as it was when DOS rejects it; the time is set all the same.
TEST(ClockParset, RejectedDateLeavesTheDateAlone)
{
    const After a = setfrom(tcline(98, 6, 31, 19, 0, 0, 0), 0, 1);
    EXPECT_EQ(a.d.year, 1997);  // the machine's date at power-on
    EXPECT_EQ(a.d.mon, 12);
    EXPECT_EQ(a.d.day, 8);
    EXPECT_EQ(a.t.hour, 12);
    expectfromcall(a, 1997, 12, 8, 12, 0, 0, "rejected date");
}

}  // namespace
