// The virtual PC's clocks through the DOS and BIOS services: the DOS clock
// kept from the BIOS tick count, its validation and midnight, the true
// time with the local rule, and the CMOS real-time clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "peer/calendar.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace {

using peer::kSec;
using peer::Nanos;

constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;

int hundof(const DosTime &t) { return ((t.hour * 60 + t.min) * 60 + t.sec) * 100 + t.hund; }

// Polls until the tick count changes; the new count.
uint32_t nexttick()
{
    uint32_t t0 = biosticks(nullptr), t;
    while ((t = biosticks(nullptr)) == t0) {
    }
    return t;
}

TEST(VpcClockDos, ReadsWhatWasSetToTheTick)
{
    const DosTime times[] = {{12, 34, 56, 10}, {0, 0, 0, 0}, {0, 0, 0, 10}, {23, 59, 59, 90}, {7, 7, 7, 3}};
    vpc::Machine m;
    m.exec([&] {
        for (const DosTime &set : times) {
            ASSERT_EQ(dossettime(&set), 0);
            DosTime t;
            dosgettime(&t);
            // The last tick edge at or before the time set: within the tick.
            EXPECT_LE(hundof(t), hundof(set)) << hundof(set);
            EXPECT_GE(hundof(t), hundof(set) - 6) << hundof(set);
        }
        DosTime zero{0, 0, 0, 10};
        dossettime(&zero);
        DosTime t;
        dosgettime(&t);
        EXPECT_EQ(t.hund, 5);  // .10 lies in tick 1 of the day, which reads .05
        // 182 ticks later it reads 10 s on, to the tick.
        DosTime set{12, 34, 56, 10};
        ASSERT_EQ(dossettime(&set), 0);
        dosgettime(&t);
        int first = hundof(t);
        uint32_t start = biosticks(nullptr);
        while (biosticks(nullptr) - start < 182) {
        }
        dosgettime(&t);
        EXPECT_NEAR(hundof(t) - first, 1000, 6);
    });
}

TEST(VpcClockDos, HundredthsChangeOnlyAtTickEdgesInStepsOfFiveOrSix)
{
    vpc::Machine m;
    m.exec([&] {
        uint32_t lasttick = 0;
        int last = -1, steps = 0, fives = 0;
        while (steps < 100) {
            // A reading between two equal tick counts belongs to that tick.
            uint32_t before = biosticks(nullptr);
            DosTime t;
            dosgettime(&t);
            if (biosticks(nullptr) != before) continue;
            int h = hundof(t);
            if (last >= 0 && before == lasttick) {
                ASSERT_EQ(h, last) << "the DOS time moved within a tick";
            } else if (last >= 0) {
                ASSERT_EQ(before, lasttick + 1);
                ASSERT_TRUE(h - last == 5 || h - last == 6) << h - last;
                fives += h - last == 5;
                ++steps;
            }
            last = h;
            lasttick = before;
        }
        EXPECT_GT(fives, 30);  // 5.49 on average
        EXPECT_LT(fives, 70);
    });
}

TEST(VpcClockDos, SettingKeepsThePhaseWithinTheTick)
{
    vpc::Machine m;
    m.exec([&] {
        nexttick();
        vpc::Nanos edge = m.now();
        m.idle(20 * peer::kMs);  // well inside the tick
        DosTime set{8, 0, 0, 0};
        dossettime(&set);
        vpc::Nanos setat = m.now();
        nexttick();
        // The next edge comes one tick after the last one, not one tick after the set.
        EXPECT_NEAR(double(m.now() - edge), kTickNs, 10000);
        EXPECT_LT(double(m.now() - setat), kTickNs - 15e6);
    });
}

TEST(VpcClockDos, InvalidTimesAndDatesAreRejectedAndChangeNothing)
{
    const DosTime badtimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}, {255, 255, 255, 255}};
    const DosDate baddates[] = {{1979, 12, 31, 0}, {2100, 1, 1, 0}, {1999, 0, 1, 0},  {1999, 13, 1, 0},
                                {1999, 1, 0, 0},   {1999, 1, 32, 0}, {1999, 2, 29, 0}, {2100, 2, 29, 0},
                                {2000, 2, 30, 0},  {2001, 4, 31, 0}};
    const DosDate gooddates[] = {{1980, 1, 1, 0}, {2000, 2, 29, 0}, {2096, 2, 29, 0}, {2099, 12, 31, 0}};
    vpc::Machine m;
    m.exec([&] {
        for (const DosTime &t : badtimes) {
            double before = m.dosminustrue();
            EXPECT_EQ(dossettime(&t), 0xFF) << int(t.hour) << ":" << int(t.min) << ":" << int(t.sec);
            EXPECT_DOUBLE_EQ(m.dosminustrue(), before);
        }
        for (const DosDate &d : baddates) {
            double before = m.dosminustrue();
            EXPECT_EQ(dossetdate(&d), 0xFF) << d.year << "-" << int(d.mon) << "-" << int(d.day);
            EXPECT_DOUBLE_EQ(m.dosminustrue(), before);
        }
        for (const DosDate &d : gooddates) {
            EXPECT_EQ(dossetdate(&d), 0x00) << d.year << "-" << int(d.mon) << "-" << int(d.day);
            DosDate got;
            dosgetdate(&got);
            EXPECT_EQ(got.year, d.year);
            EXPECT_EQ(got.mon, d.mon);
            EXPECT_EQ(got.day, d.day);
        }
    });
}

// A machine switched on at 1999-12-31 23:59:59.50 local time.
vpc::Setup eve()
{
    vpc::Setup s;
    s.utc = 946710000 - 0.5;  // 2000-01-01 07:00 UTC is local midnight
    return s;
}

// Polls the tick count over midnight as a program does; the flag that the
// read of the new day's first count returned.
uint8_t pollovermidnight()
{
    uint8_t flag = 9;
    uint32_t before = biosticks(&flag);
    EXPECT_EQ(flag, 0);
    EXPECT_GT(before, 0x1800B0u - 12);
    uint32_t after;
    while ((after = biosticks(&flag)) >= before) {
        if (flag != 0) ADD_FAILURE() << "flag before midnight";
    }
    EXPECT_LT(after, 2u);
    return flag;
}

DosDate dosdate()
{
    DosDate d;
    dosgetdate(&d);
    return d;
}

// DOS learns of midnight only from the flag: a program that takes it
// and keeps it leaves the DOS date behind.
TEST(VpcClockDos, MidnightFlagTakenByAProgramLeavesTheDateBehind)
{
    vpc::Machine m(eve());
    m.exec([&] {
        EXPECT_EQ(pollovermidnight(), 1);  // with the first count of the new day
        uint8_t flag = 9;
        biosticks(&flag);
        EXPECT_EQ(flag, 0);  // reading cleared it
        DosDate d = dosdate();
        EXPECT_EQ(d.year, 1999);
        EXPECT_EQ(d.mon, 12);
        EXPECT_EQ(d.day, 31);
        DosTime t;
        dosgettime(&t);
        EXPECT_EQ(t.hour, 0);
        EXPECT_EQ(t.min, 0);
    });
    EXPECT_NEAR(m.dosminustrue(), -86400, 1);
}

// Handed back, the flag stays until DOS's own clock read takes it.
TEST(VpcClockDos, MidnightFlagHandedBackAdvancesTheDate)
{
    vpc::Machine m(eve());
    m.exec([&] {
        biosmidnight(pollovermidnight());
        uint8_t flag = 0;
        biosticks(&flag);
        EXPECT_EQ(flag, 1);  // back where the BIOS keeps it
        biosmidnight(flag);
        biosmidnight(0);     // a flag of 0 clears nothing
        DosDate d = dosdate();
        EXPECT_EQ(d.year, 2000);
        EXPECT_EQ(d.mon, 1);
        EXPECT_EQ(d.day, 1);
        EXPECT_EQ(d.dow, 6);  // a Saturday
        biosticks(&flag);
        EXPECT_EQ(flag, 0);  // DOS took it
        EXPECT_EQ(dosdate().day, 1);  // and advanced the date once
    });
    EXPECT_NEAR(m.dosminustrue(), 0, 1);
}

// With nobody else reading the flag, DOS's next read finds it; the BIOS
// sets the flag and does not count midnights, so DOS gains one day however
// many have passed since its last read.
TEST(VpcClockDos, DosAloneSeesOneMidnightPerRead)
{
    vpc::Machine m(eve());
    m.exec([&] {
        m.idle(kSec);
        EXPECT_EQ(dosdate().day, 1);
        m.idle(3 * 86400 * kSec);
        EXPECT_EQ(dosdate().day, 2);
    });
}

TEST(VpcClockDos, StartsAtTrueLocalTimePlusItsOffsetAndDrifts)
{
    vpc::Setup s;
    s.clockoffset = 180.25;
    s.clockppm = 100;
    vpc::Machine m(s);
    EXPECT_NEAR(m.dosminustrue(), 180.25, 1e-6);
    m.exec([&] {
        DosDate d;
        DosTime t;
        dosgetdate(&d);
        dosgettime(&t);
        // 1997-12-08 17:00 UTC is 10:00 in the default zone; 3 min 0.25 s fast.
        EXPECT_EQ(d.year, 1997);
        EXPECT_EQ(d.mon, 12);
        EXPECT_EQ(d.day, 8);
        EXPECT_EQ(d.dow, 1);
        EXPECT_EQ(t.hour, 10);
        EXPECT_EQ(t.min, 3);
        EXPECT_EQ(t.sec, 0);
        EXPECT_NEAR(t.hund, 25, 6);
    });
    m.idle(1000 * kSec);
    // 100 ppm of 1000 s, and what the DOS day's scale gains on the timer.
    EXPECT_NEAR(m.dosminustrue(), 180.25 + 1000 * ((1 + 100e-6) * (1 + vpc::kDosGainPpm * 1e-6) - 1), 1e-6);
    EXPECT_NEAR(m.ticks(), (10 * 3600 + 180.25 + 1000.1) * 0x1800B0 / 86400.0, 1.0);
}

// The count a program polls is the clock's whole tick at every poll: from
// the first poll after each edge on, never later, across a set and a
// change of rate. The clock's own value (the DOS clock's seconds, which
// carry the phase within the tick) says where the edges are.
TEST(VpcClockDos, TickCountChangesAtTheEdgeItself)
{
    vpc::Setup s;
    s.clockoffset = 0.013;
    s.clockppm = 250;
    vpc::Machine m(s);
    auto value = [&m] {
        double dos = m.dosminustrue() + m.truelocal();
        return (dos - std::floor(dos / 86400.0) * 86400.0) * 0x1800B0 / 86400.0;
    };
    m.exec([&] {
        int checked = 0, wrong = 0;
        uint32_t last = biosticks(nullptr);
        for (int changes = 0; changes < 30;) {
            uint32_t n = biosticks(nullptr);
            double v = value();
            // Right at an edge the two ways of working it out may differ in
            // their last bits.
            if (std::abs(v - std::round(v)) > 1e-5) {
                ++checked;
                if (n != static_cast<uint32_t>(std::floor(v)) && wrong++ < 5)
                    ADD_FAILURE() << "count " << n << " where the clock is at " << v;
            }
            if (n == last) continue;
            last = n;
            ++changes;
            if (changes == 10) {
                DosTime t{11, 22, 33, 44};
                ASSERT_EQ(dossettime(&t), 0);
                last = biosticks(nullptr);
            }
            if (changes == 20) m.setup().clockppm = -300;
        }
        EXPECT_GT(checked, 100000);
    });
}

TEST(VpcClockTrueTime, LocalRuleWithUsDaylightSaving)
{
    struct Case {
        double utc;
        bool usdst;
        double local;  // seconds since the local midnight of the same date
    };
    const double mar14 = 1268524800;  // 2010-03-14 00:00 UTC, the second Sunday of March
    const double nov7 = 1289088000;   // 2010-11-07 00:00 UTC, the first Sunday of November
    const double apr6 = 860284800;    // 1997-04-06 00:00 UTC, the first Sunday of April
    const Case cases[] = {
        {mar14 + 8 * 3600 + 3599, true, 1 * 3600 + 3599},  // 01:59:59 MST
        {mar14 + 9 * 3600, true, 3 * 3600},                 // 03:00 MDT
        {mar14 + 9 * 3600, false, 2 * 3600},
        {nov7 + 7 * 3600 + 3599, true, 1 * 3600 + 3599},   // 01:59:59 MDT
        {nov7 + 8 * 3600, true, 1 * 3600},                  // 01:00 MST again
        {apr6 + 9 * 3600, true, 3 * 3600},                  // the rule before 2007
        {881600400, true, 10 * 3600},                       // December: standard time
    };
    for (const Case &c : cases) {
        vpc::Setup s;
        s.utc = c.utc;
        s.usdst = c.usdst;
        vpc::Machine m(s);
        EXPECT_DOUBLE_EQ(m.trueutc(), c.utc);
        double local = m.truelocal();
        EXPECT_DOUBLE_EQ(local - std::floor(local / 86400) * 86400, c.local) << std::fixed << c.utc;
    }
}

std::uint8_t bcd(int n) { return static_cast<std::uint8_t>(n / 10 * 16 + n % 10); }

TEST(VpcClockCmos, ReadsLocalTimeInBcdAndKeepsWhatIsSet)
{
    vpc::Setup s;
    s.cmosoffset = -30.5;
    vpc::Machine m(s);
    EXPECT_NEAR(m.cmosminustrue(), -30.5, 1e-6);
    m.exec([&] {
        RtcTime t;
        RtcDate d;
        ASSERT_EQ(rtcgettime(&t), 0);
        ASSERT_EQ(rtcgetdate(&d), 0);
        EXPECT_EQ(t.hour, 0x09);  // 10:00 local, 30.5 s slow
        EXPECT_EQ(t.min, 0x59);
        EXPECT_EQ(t.sec, 0x29);
        EXPECT_EQ(d.century, 0x19);
        EXPECT_EQ(d.year, 0x97);
        EXPECT_EQ(d.mon, 0x12);
        EXPECT_EQ(d.day, 0x08);
        // Setting the whole seconds it shows leaves the sub-second phase.
        ASSERT_EQ(rtcsettime(&t), 0);
        EXPECT_NEAR(m.cmosminustrue(), -30.5, 1e-3);

        RtcTime nt{0x23, 0x59, 0x58, 1};
        RtcDate nd{0x20, 0x00, 0x02, 0x28};
        ASSERT_EQ(rtcsettime(&nt), 0);
        ASSERT_EQ(rtcsetdate(&nd), 0);
        m.idle(3 * kSec);  // over midnight into the leap day
        ASSERT_EQ(rtcgettime(&t), 0);
        ASSERT_EQ(rtcgetdate(&d), 0);
        EXPECT_EQ(t.hour, 0x00);
        EXPECT_EQ(t.min, 0x00);
        EXPECT_EQ(t.sec, 0x01);
        EXPECT_EQ(t.dst, 1);  // the daylight-saving option as set
        EXPECT_EQ(d.century, 0x20);
        EXPECT_EQ(d.year, 0x00);
        EXPECT_EQ(d.mon, 0x02);
        EXPECT_EQ(d.day, 0x29);
    });
}

// The clock's own daylight-saving steps with the option bit set: on the
// last Sunday in April from 01:59:59 to 03:00:00, on the last Sunday in
// October the first time from 01:59:59 to 01:00:00. The chip's dates, not
// a zone's rule: in 2024 the US changed in March and November. Without the
// bit it never steps; the option byte keeps bit 0 alone.
TEST(VpcClockCmos, DaylightSavingStepsOnTheChipsOwnDates)
{
    struct Case {
        const char *name;
        RtcDate date;
        RtcTime time;  // set, with the option byte
        Nanos wait;
        RtcDate wantdate;
        RtcTime wanttime;  // read back, with the option bit
    };
    const Nanos hour = 3600 * kSec;
    const Case cases[] = {
        {"spring, a second before", {0x19, 0x98, 0x04, 0x26}, {0x01, 0x59, 0x58, 1}, kSec, {0x19, 0x98, 0x04, 0x26},
         {0x01, 0x59, 0x59, 1}},
        {"spring", {0x19, 0x98, 0x04, 0x26}, {0x01, 0x59, 0x58, 1}, 2 * kSec, {0x19, 0x98, 0x04, 0x26},
         {0x03, 0x00, 0x00, 1}},
        {"spring, no option", {0x19, 0x98, 0x04, 0x26}, {0x01, 0x59, 0x58, 0}, 2 * kSec, {0x19, 0x98, 0x04, 0x26},
         {0x02, 0x00, 0x00, 0}},
        {"spring, only bit 0 kept", {0x19, 0x98, 0x04, 0x26}, {0x01, 0x59, 0x58, 0xFE}, 2 * kSec,
         {0x19, 0x98, 0x04, 0x26}, {0x02, 0x00, 0x00, 0}},
        {"not on the Sunday before", {0x19, 0x98, 0x04, 0x19}, {0x01, 0x59, 0x58, 0x03}, 2 * kSec,
         {0x19, 0x98, 0x04, 0x19}, {0x02, 0x00, 0x00, 1}},
        {"autumn", {0x19, 0x98, 0x10, 0x25}, {0x01, 0x59, 0x58, 1}, 2 * kSec, {0x19, 0x98, 0x10, 0x25},
         {0x01, 0x00, 0x00, 1}},
        {"autumn, once", {0x19, 0x98, 0x10, 0x25}, {0x01, 0x59, 0x58, 1}, hour + 2 * kSec, {0x19, 0x98, 0x10, 0x25},
         {0x02, 0x00, 0x00, 1}},
        {"autumn 2024", {0x20, 0x24, 0x10, 0x27}, {0x01, 0x59, 0x58, 1}, 2 * kSec, {0x20, 0x24, 0x10, 0x27},
         {0x01, 0x00, 0x00, 1}},
        // Unread for months: each step is taken all the same.
        {"over spring", {0x19, 0x98, 0x04, 0x01}, {0x12, 0x00, 0x00, 1}, 30 * 24 * hour, {0x19, 0x98, 0x05, 0x01},
         {0x13, 0x00, 0x00, 1}},
        {"over spring and autumn", {0x19, 0x98, 0x04, 0x01}, {0x12, 0x00, 0x00, 1}, 365 * 24 * hour,
         {0x19, 0x99, 0x04, 0x01}, {0x12, 0x00, 0x00, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpc::Machine m;
        m.exec([&] {
            ASSERT_EQ(rtcsettime(&c.time), 0);
            ASSERT_EQ(rtcsetdate(&c.date), 0);
            m.idle(c.wait);
            RtcTime t;
            RtcDate d;
            ASSERT_EQ(rtcgettime(&t), 0);
            ASSERT_EQ(rtcgetdate(&d), 0);
            EXPECT_EQ(t.hour, c.wanttime.hour);
            EXPECT_EQ(t.min, c.wanttime.min);
            EXPECT_EQ(t.sec, c.wanttime.sec);
            EXPECT_EQ(t.dst, c.wanttime.dst);
            EXPECT_EQ(d.year, c.wantdate.year);
            EXPECT_EQ(d.mon, c.wantdate.mon);
            EXPECT_EQ(d.day, c.wantdate.day);
        });
    }
}

TEST(VpcClockCmos, DriftsAtItsRate)
{
    vpc::Setup s;
    s.cmosppm = -50;
    vpc::Machine m(s);
    m.idle(10000 * kSec);
    EXPECT_NEAR(m.cmosminustrue(), -0.5, 1e-4);
    EXPECT_NEAR(m.dosminustrue(), 10000 * vpc::kDosGainPpm * 1e-6, 1e-6);  // the DOS clock has its own rate
}

// No clock (an XT): every call fails with the carry and changes nothing.
TEST(VpcClockCmos, NoClockGivesCarryAndChangesNothing)
{
    vpc::Setup s;
    s.rtc = vpc::Setup::RtcNone;
    vpc::Machine m(s);
    m.exec([&] {
        RtcTime t{0x11, 0x22, 0x33, 0x44};
        RtcDate d{0x20, 0x01, 0x02, 0x03};
        EXPECT_EQ(rtcgettime(&t), 1);
        EXPECT_EQ(rtcgetdate(&d), 1);
        RtcTime nt{0x01, 0x02, 0x03, 0};
        RtcDate nd{0x20, 0x10, 0x10, 0x10};
        EXPECT_EQ(rtcsettime(&nt), 1);
        EXPECT_EQ(rtcsetdate(&nd), 1);
    });
    EXPECT_NEAR(m.cmosminustrue(), 0, 1e-6);
    // Mended later, the clock shows it was never set.
    m.setup().rtc = vpc::Setup::RtcOk;
    m.exec([&] {
        RtcDate d;
        ASSERT_EQ(rtcgetdate(&d), 0);
        EXPECT_EQ(d.year, bcd(97));
    });
}

// A clock that is not running fails its reads until a set starts it, as
// the AT BIOS starts it before setting it; it then runs from what was set.
TEST(VpcClockCmos, SetStartsAClockThatIsNotRunning)
{
    vpc::Setup s;
    s.rtc = vpc::Setup::RtcCarry;
    vpc::Machine m(s);
    m.exec([&] {
        RtcTime t{};
        RtcDate d{};
        EXPECT_EQ(rtcgettime(&t), 1);
        EXPECT_EQ(rtcgetdate(&d), 1);
        RtcTime nt{0x01, 0x02, 0x03, 0};
        EXPECT_EQ(rtcsettime(&nt), 0);
        RtcDate nd{0x20, 0x10, 0x10, 0x10};
        EXPECT_EQ(rtcsetdate(&nd), 0);
        m.idle(2 * kSec);
        ASSERT_EQ(rtcgettime(&t), 0);
        ASSERT_EQ(rtcgetdate(&d), 0);
        EXPECT_EQ(t.hour, 0x01);
        EXPECT_EQ(t.min, 0x02);
        EXPECT_EQ(t.sec, 0x05);
        EXPECT_EQ(d.century, 0x20);
        EXPECT_EQ(d.year, 0x10);
    });
}

// DOS 3.3 and later write a set of their time or date through to the CMOS
// clock, date and time together, the daylight-saving option off; a set DOS
// rejects or ignores writes nothing, and an earlier DOS never does.
TEST(VpcClock, Dos33SetsTheCmosClockToo)
{
    struct Case {
        const char *name;
        bool dos33, ignores;
        bool settime;  // else the date
        bool accepted;
        bool cmosset;
    };
    const Case cases[] = {
        {"3.3 time", true, false, true, true, true},     {"3.3 date", true, false, false, true, true},
        {"3.3 bad time", true, false, true, false, false}, {"3.3 bad date", true, false, false, false, false},
        {"3.3 ignoring", true, true, true, true, false},  {"3.2 time", false, false, true, true, false},
        {"3.2 date", false, false, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpc::Setup s;
        s.dossetscmos = c.dos33;
        s.dosignoresets = c.ignores;
        s.cmosoffset = 5000;
        vpc::Machine m(s);
        m.exec([&] {
            RtcTime dst{0x09, 0x00, 0x00, 1};  // the option on, to see it go off
            ASSERT_EQ(rtcsettime(&dst), 0);
            RtcTime before;
            rtcgettime(&before);
            DosTime t{c.accepted ? uint8_t(12) : uint8_t(24), 34, 56, 10};
            DosDate d{2001, 2, c.accepted ? uint8_t(3) : uint8_t(30), 0};
            EXPECT_EQ(c.settime ? dossettime(&t) : dossetdate(&d), c.accepted ? 0 : 0xFF);
            DosTime dt;
            DosDate dd;
            dosgettime(&dt);
            dosgetdate(&dd);
            RtcTime rt;
            RtcDate rd;
            ASSERT_EQ(rtcgettime(&rt), 0);
            ASSERT_EQ(rtcgetdate(&rd), 0);
            if (c.cmosset) {
                EXPECT_EQ(rt.hour, bcd(dt.hour));
                EXPECT_EQ(rt.min, bcd(dt.min));
                EXPECT_EQ(rt.sec, bcd(dt.sec));
                EXPECT_EQ(rt.dst, 0);
                EXPECT_EQ(rd.century, bcd(dd.year / 100));
                EXPECT_EQ(rd.year, bcd(dd.year % 100));
                EXPECT_EQ(rd.mon, bcd(dd.mon));
                EXPECT_EQ(rd.day, bcd(dd.day));
            } else {
                EXPECT_EQ(rt.hour, before.hour);
                EXPECT_EQ(rt.min, before.min);
                EXPECT_EQ(rt.dst, 1);
                EXPECT_EQ(rd.year, bcd(97));
            }
        });
    }
}

// FreeDOS, as measured: a time set goes through to the CMOS clock; a date
// set then reloads the time from the CMOS clock's whole second, to the tick
// edge at or before it, so the hundredths set are lost, and a CMOS second
// that has turned since is taken.
TEST(VpcClock, FreeDosDateSetReloadsTheTimeFromTheCmosClock)
{
    struct Case {
        const char *name;
        bool settime;      // a DOS time set of 12:34:56.10 first, else a CMOS set of 12:34:07
        double cmosoffset; // places the CMOS clock's second turns
        int waitms;        // before the date set
        int sec;           // second of the day the DOS time is reloaded to
    } const cases[] = {{"after a time set", true, 0.0, 1, 45296},
                       {"the CMOS second turned since", true, 0.5, 600, 45297},
                       {"a CMOS set", false, 0.0, 1, 45247}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpc::Setup s;
        s.dossetscmos = s.dosdatereloads = true;
        s.cmosoffset = c.cmosoffset;
        vpc::Machine m(s);
        m.exec([&] {
            DosTime t{12, 34, 56, 10};
            RtcTime rt{0x12, 0x34, 0x07, 0};
            ASSERT_EQ(c.settime ? dossettime(&t) : rtcsettime(&rt), 0);
            m.idle(c.waitms * peer::kMs);
            DosDate d{2001, 2, 3, 0};
            ASSERT_EQ(dossetdate(&d), 0);
            DosTime after;
            dosgettime(&after);
            int hund = ((after.hour * 60 + after.min) * 60 + after.sec) * 100 + after.hund;
            EXPECT_LE(hund, c.sec * 100);
            EXPECT_GE(hund, c.sec * 100 - 6);
            DosDate dd;
            dosgetdate(&dd);
            EXPECT_EQ(dd.day, 3);
        });
    }
}

// As DOSBox: the time set and the CMOS sets are accepted and change
// nothing; the DOS date is still set, and a time DOS rejects still is.
TEST(VpcClock, SetsAcceptedAndIgnored)
{
    vpc::Setup s;
    s.dosignoresets = s.rtcignoresets = true;
    vpc::Machine m(s);
    m.exec([&] {
        DosTime t{3, 4, 5, 6};
        EXPECT_EQ(dossettime(&t), 0);
        DosTime bad{24, 0, 0, 0};
        EXPECT_EQ(dossettime(&bad), 0xFF);
        RtcTime rt{0x03, 0x04, 0x05, 0};
        RtcDate rd{0x20, 0x01, 0x02, 0x03};
        EXPECT_EQ(rtcsettime(&rt), 0);
        EXPECT_EQ(rtcsetdate(&rd), 0);
        DosDate d{2001, 2, 3, 0};
        EXPECT_EQ(dossetdate(&d), 0);
    });
    EXPECT_NEAR(m.dosminustrue(), peer::daysof(2001, 2, 3) * 86400.0 - std::floor(m.truelocal() / 86400) * 86400,
                1e-3);
    EXPECT_NEAR(m.cmosminustrue(), 0, 1e-6);
}

// A watcher of the sets sees each one the program makes, when it took
// effect, with the values and the status it got, and nothing of DOS's own
// set of the CMOS clock; what the program reads is the same without it.
TEST(VpcClock, WatcherSeesEachSetTheProgramMakes)
{
    struct Seen {
        std::vector<vpc::ClockSet> sets;
        std::vector<Nanos> returned;  // the virtual time as each set returned
        std::vector<int> reads;
        Nanos end = 0;
    };
    auto calls = [](bool watched, vpc::Setup::Rtc rtc) {
        vpc::Setup s;
        s.dossetscmos = true;
        s.rtc = rtc;
        vpc::Machine m(s);
        Seen seen;
        if (watched) m.watchsets([&](const vpc::ClockSet &c) { seen.sets.push_back(c); });
        m.exec([&] {
            DosTime t{12, 34, 56, 10};
            DosDate bad{2001, 2, 30, 0}, d{2001, 2, 3, 0};
            RtcTime rt{0x23, 0x45, 0x07, 1};
            RtcDate rd{0x19, 0x99, 0x12, 0x31};
            seen.reads.push_back(dossettime(&t));
            seen.returned.push_back(m.now());
            seen.reads.push_back(dossetdate(&bad));
            seen.returned.push_back(m.now());
            seen.reads.push_back(dossetdate(&d));
            seen.returned.push_back(m.now());
            seen.reads.push_back(rtcsettime(&rt));
            seen.returned.push_back(m.now());
            seen.reads.push_back(rtcsetdate(&rd));
            seen.returned.push_back(m.now());
            DosTime nt{};
            dosgettime(&nt);
            RtcTime nrt{};  // a failed read leaves it as it was
            seen.reads.push_back(rtcgettime(&nrt));
            seen.reads.insert(seen.reads.end(), {hundof(nt), nrt.hour, nrt.min, nrt.sec, nrt.dst});
        });
        seen.end = m.now();
        return seen;
    };
    for (vpc::Setup::Rtc rtc : {vpc::Setup::RtcOk, vpc::Setup::RtcNone}) {
        SCOPED_TRACE(rtc);
        Seen w = calls(true, rtc), u = calls(false, rtc);
        EXPECT_EQ(w.reads, u.reads);
        EXPECT_EQ(w.end, u.end);
        EXPECT_TRUE(u.sets.empty());
        std::uint8_t carry = rtc == vpc::Setup::RtcOk ? 0 : 1;
        struct Want {
            vpc::ClockSet::Kind kind;
            int v[4];
            std::uint8_t status;
        };
        const Want want[5] = {{vpc::ClockSet::DosTime, {12, 34, 56, 10}, 0},
                              {vpc::ClockSet::DosDate, {2001, 2, 30, 0}, 0xFF},
                              {vpc::ClockSet::DosDate, {2001, 2, 3, 0}, 0},
                              {vpc::ClockSet::RtcTime, {23, 45, 7, 1}, carry},
                              {vpc::ClockSet::RtcDate, {1999, 12, 31, 0}, carry}};
        ASSERT_EQ(w.sets.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(w.sets[i].kind, want[i].kind);
            EXPECT_EQ(std::vector<int>(w.sets[i].v, w.sets[i].v + 4), std::vector<int>(want[i].v, want[i].v + 4));
            EXPECT_EQ(w.sets[i].status, want[i].status);
            EXPECT_EQ(w.sets[i].at, w.returned[i]);
        }
    }
}

}  // namespace
