// Reading the clocks for a comparison, on the virtual PC: the time and the
// date of each clock belong to one instant, also when midnight falls amid
// the readings, and a real-time clock that fails its read is told apart.
#include <gtest/gtest.h>

#include <cmath>

#include "clock/clock.h"
#include "config/config.h"
#include "platform/platform.h"
#include "peer/calendar.h"
#include "platform/vpc/machine.h"

namespace {

using peer::Nanos;

// 1998-06-02 06:59:59 UTC: 23:59:59 on 1 June at 7 hours west, no
// daylight saving, so a clock at offset 1 - t reaches midnight t seconds
// after power-on.
const double kUtc = 896770799.0;
const double kLocal = kUtc - 7 * 3600.0;

vpc::Setup setup(double clockoffset, double cmosoffset)
{
    vpc::Setup s;
    s.utc = kUtc;
    s.zonewest = 7;
    s.usdst = false;
    s.clockoffset = clockoffset;
    s.cmosoffset = cmosoffset;
    return s;
}

int unbcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// The DOS reading as local seconds: its date and time and the part of the
// tick that had run.
double dosvalue(const ClockReading &r)
{
    return peer::daysof(r.d.year, r.d.mon, r.d.day) * 86400.0 + r.t.hour * 3600 + r.t.min * 60 + r.t.sec +
           r.t.hund * 0.01 + (100 - r.f) * 0.000549;
}

double cmosvalue(const ClockReading &r)
{
    int year = unbcd(r.rd.century) * 100 + unbcd(r.rd.year);
    return peer::daysof(year, unbcd(r.rd.mon), unbcd(r.rd.day)) * 86400.0 + unbcd(r.rt.hour) * 3600 +
           unbcd(r.rt.min) * 60 + unbcd(r.rt.sec);
}

struct Taken {
    ClockReading r{};
    double dos0 = 0, dos1 = 0;    // the DOS clock at entry and at return
    double cmos0 = 0, cmos1 = 0;  // the CMOS clock likewise
    Nanos end = 0;                // virtual time at return
};

Taken take(const vpc::Setup &s)
{
    vpc::Machine m(s);
    Taken k;
    m.exec([&] {
        cfg.atflag = 1;
        k.dos0 = m.dosminustrue() + m.truelocal();
        k.cmos0 = m.cmosminustrue() + m.truelocal();
        rdclocks(&k.r);
        k.dos1 = m.dosminustrue() + m.truelocal();
        k.cmos1 = m.cmosminustrue() + m.truelocal();
        k.end = m.now();
    });
    return k;
}

// Midnight of the DOS clock at every place within the readings, a
// millisecond apart: the reading is the clock at one instant between
// entry and return (to DOS's hundredth), never a time of one day with the
// date of the next.
TEST(ClockRdclocks, DosReadingAcrossMidnightIsOfOneInstant)
{
    const Taken probe = take(setup(0.0, -3600.0));
    const double span = static_cast<double>(probe.end) * 1e-9;
    for (double at = 0; at <= span + 0.06; at += 0.001) {
        const Taken k = take(setup(1.0 - at, -3600.0));
        SCOPED_TRACE("DOS midnight " + std::to_string(at) + " s after power-on");
        const double v = dosvalue(k.r);
        EXPECT_GE(v, k.dos0 - 0.011);
        EXPECT_LE(v, k.dos1 + 0.001);
    }
}

// A tick edge at every place around the DOS time reading, a microsecond
// apart: the refining share belongs to the tick the time was read in, so
// the reading is never a tick behind the clock.
TEST(ClockRdclocks, TickEdgeRightAfterTheTimeReadingCostsNoTick)
{
    constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;
    for (int us = 0; us <= 120; ++us) {
        vpc::Machine m(setup(-3600.0, 0.0));
        double dos0 = 0, dos1 = 0;
        ClockReading r{};
        m.exec([&] {
            cfg.atflag = 0;
            const uint32_t k = biosticks(nullptr);
            while (biosticks(nullptr) == k) {
            }
            const Nanos next = m.now() + static_cast<Nanos>(kTickNs);  // within one poll of the next edge
            while (m.now() + us * 1000 < next)
                biosticks(nullptr);
            dos0 = m.dosminustrue() + m.truelocal();
            rdclocks(&r);
            dos1 = m.dosminustrue() + m.truelocal();
        });
        SCOPED_TRACE("tick edge about " + std::to_string(us) + " us after entry");
        const double v = dosvalue(r);
        EXPECT_GE(v, dos0 - 0.011) << "a tick behind by " << dos0 - v << " s";
        EXPECT_LE(v, dos1 + 0.001);
    }
}

// The same for the CMOS clock, whose readings come last, a microsecond
// apart over their place.
TEST(ClockRdclocks, CmosReadingAcrossMidnightIsOfOneInstant)
{
    const Taken probe = take(setup(-3600.0, 0.0));
    const double end = static_cast<double>(probe.end) * 1e-9;
    for (int us = 0; us <= 60; ++us) {
        const double at = end - us * 1e-6;
        const Taken k = take(setup(-3600.0, 1.0 - at));
        SCOPED_TRACE("CMOS midnight " + std::to_string(us) + " us before the return");
        EXPECT_EQ(k.r.rtcfail, 0);
        const double v = cmosvalue(k.r);
        EXPECT_GE(v, std::floor(k.cmos0));
        EXPECT_LE(v, k.cmos1);
    }
    // Far from midnight the reading is the clock's second.
    EXPECT_EQ(cmosvalue(probe.r), std::floor(probe.cmos1));
    EXPECT_EQ(cmosvalue(probe.r), std::floor(kLocal));
}

// A real-time clock that fails (not running) or is missing (an XT) is
// reported as such; with atflag 0 it is not read at all.
TEST(ClockRdclocks, RealTimeClockThatFailsItsRead)
{
    const struct {
        vpc::Setup::Rtc rtc;
        int atflag;
        int16_t fail;
    } cases[] = {
        {vpc::Setup::RtcOk, 1, 0},
        {vpc::Setup::RtcCarry, 1, 1},
        {vpc::Setup::RtcNone, 1, 1},
        {vpc::Setup::RtcCarry, 0, 0},
        {vpc::Setup::RtcOk, 0, 0},
    };
    for (const auto &c : cases) {
        vpc::Setup s = setup(0.0, 0.0);
        s.rtc = c.rtc;
        vpc::Machine m(s);
        ClockReading r{};
        m.exec([&] {
            cfg.atflag = static_cast<int16_t>(c.atflag);
            rdclocks(&r);
        });
        SCOPED_TRACE("rtc " + std::to_string(c.rtc) + " atflag " + std::to_string(c.atflag));
        EXPECT_EQ(r.rtcfail, c.fail);
        EXPECT_NEAR(dosvalue(r), kLocal, 0.2);  // the DOS clock is read in every case
        if (c.rtc == vpc::Setup::RtcOk && c.atflag) {
            EXPECT_EQ(cmosvalue(r), std::floor(kLocal));
        }
        if (!c.atflag) {
            EXPECT_EQ(r.rd.mon, 0) << "the real-time clock was read";
        }
    }
}

}  // namespace
