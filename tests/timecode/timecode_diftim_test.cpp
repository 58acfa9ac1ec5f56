// The clock comparison: the report from given clock readings, and diftim
// on the virtual PC against what the machine knows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "clock/clock.h"
#include "config/config.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"
#include "timecode/compare.h"
#include "timecode/timecode.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::dos;
using tctest::kAgree;
using tctest::kCmos;
using tctest::kFast;
using tctest::kSlow;
using tctest::tcline;
using tctest::ticks;
using tctest::velm;
using tctest::rtcfailed;
using tctest::withcmos;

const std::string kV98 = "\n VELM time    = 98-01-10 12:00:00.00";

struct Case {
    const char *what;
    ClockReading r;
    std::string line;
    int atflag;
    std::string out;
};

std::string report(const Case &c)
{
    vpc::Machine m;
    return m
        .exec([&] {
            cfg.atflag = static_cast<int16_t>(c.atflag);
            cmpclocks(c.line.c_str(), &c.r);
        })
        .out;
}

TEST(TimecodeDiftimCompare, Report)
{
    const std::string v98 = velm(98, 1, 10, 12, 0, 0);
    const Case cases[] = {
        {"hundredths and tick share", dos(1998, 1, 10, 12, 0, 1, 50, 40.0f), v98, 0,
         "\n Computer time= 98-01-10 12:00:01.50" + kV98 + kFast + "1.533 seconds.\n" + ticks(27)},
        {"a minute back over the end of February", dos(1998, 2, 28, 23, 59, 59, 0, 100.0f),
         velm(98, 3, 1, 0, 0, 1), 0,
         "\n Computer time= 98-02-28 23:59:59.00\n VELM time    = 98-03-01 00:00:01.00" + kSlow + "2.000 seconds.\n" +
             ticks(36)},
        {"four days fast", dos(1998, 1, 14, 12, 0, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-14 12:00:00.00" + kV98 + kFast + "4.000 days.\n"},
        {"five days slow", dos(1998, 1, 5, 12, 0, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-05 12:00:00.00" + kV98 + kSlow + "5.000 days.\n"},
        {"one day is told in hours", dos(1998, 1, 11, 12, 0, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-11 12:00:00.00" + kV98 + kFast + "24.000 hours.\n"},
        {"hours leave out the minutes", dos(1998, 1, 10, 15, 1, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-10 15:01:00.00" + kV98 + kFast + "3.000 hours.\n"},
        {"two hours are told in minutes", dos(1998, 1, 10, 10, 0, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-10 10:00:00.00" + kV98 + kSlow + "120.000 minutes.\n"},
        {"minutes slow", dos(1998, 1, 10, 11, 45, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-10 11:45:00.00" + kV98 + kSlow + "15.000 minutes.\n"},
        {"ten minutes are told in seconds", dos(1998, 1, 10, 12, 10, 59, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-10 12:10:59.00" + kV98 + kFast + "659.000 seconds.\n" + ticks(11993)},
        {"fast within one tick", dos(1998, 1, 10, 12, 0, 0, 0, 99.0f), v98, 0,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kFast + "0.001 seconds.\n" + kAgree},
        {"slow within one tick", dos(1998, 1, 10, 11, 59, 59, 99, 100.0f), v98, 0,
         "\n Computer time= 98-01-10 11:59:59.99" + kV98 + kSlow + "0.010 seconds.\n" + kAgree},
        {"exactly equal", dos(1998, 1, 10, 12, 0, 0, 0, 100.0f), v98, 0,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kAgree},
        {"slow by whole ticks", dos(1998, 1, 10, 11, 59, 58, 0, 0.0f), v98, 0,
         "\n Computer time= 98-01-10 11:59:58.00" + kV98 + kSlow + "1.945 seconds.\n" + ticks(35)},
        {"year 2005", dos(2005, 6, 1, 12, 0, 0, 0, 100.0f), velm(5, 6, 1, 12, 0, 0), 0,
         "\n Computer time=  5-06-01 12:00:00.00\n VELM time    =  5-06-01 12:00:00.00" + kAgree},
        {"CMOS agrees", withcmos(dos(1998, 1, 10, 12, 0, 0, 0, 100.0f), 98, 1, 10, 12, 0, 0), v98, 1,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kAgree + kCmos +
             "\nCMOS time= 98-01-10 12:00:00\nVELM time= 98-01-10 12:00:00\n Time agrees to within 1 second.\n"},
        {"CMOS seconds fast", withcmos(dos(1998, 1, 10, 12, 0, 0, 0, 100.0f), 98, 1, 10, 12, 0, 3), v98, 1,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kAgree + kCmos +
             "\nCMOS time= 98-01-10 12:00:03\nVELM time= 98-01-10 12:00:00" + kFast + "3.000 seconds.\n"},
        {"CMOS days slow", withcmos(dos(1998, 1, 10, 12, 0, 0, 0, 100.0f), 98, 1, 8, 12, 0, 0), v98, 1,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kAgree + kCmos +
             "\nCMOS time= 98-01-08 12:00:00\nVELM time= 98-01-10 12:00:00" + kSlow + "2.000 days.\n"},
        {"CMOS minutes fast", withcmos(dos(1998, 1, 10, 12, 0, 0, 0, 100.0f), 98, 1, 10, 12, 11, 0), v98, 1,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kAgree + kCmos +
             "\nCMOS time= 98-01-10 12:11:00\nVELM time= 98-01-10 12:00:00" + kFast + "11.000 minutes.\n"},
        {"CMOS year byte 05 is 2005",
         withcmos(dos(2005, 6, 1, 12, 0, 0, 0, 100.0f), 5, 6, 1, 12, 0, 0), velm(5, 6, 1, 12, 0, 0), 1,
         "\n Computer time=  5-06-01 12:00:00.00\n VELM time    =  5-06-01 12:00:00.00" + kAgree + kCmos +
             "\nCMOS time= 05-06-01 12:00:00\nVELM time= 05-06-01 12:00:00\n Time agrees to within 1 second.\n"},
        {"CMOS 1999 against 2000", withcmos(dos(2000, 1, 1, 0, 0, 0, 0, 100.0f), 99, 12, 31, 23, 59, 59),
         velm(0, 1, 1, 0, 0, 0), 1,
         "\n Computer time=  0-01-01 00:00:00.00\n VELM time    =  0-01-01 00:00:00.00" + kAgree + kCmos +
             "\nCMOS time= 99-12-31 23:59:59\nVELM time= 00-01-01 00:00:00" + kSlow + "1.000 seconds.\n"},
        {"CMOS read failed", rtcfailed(dos(1998, 1, 10, 12, 0, 0, 0, 100.0f)), v98, 1,
         "\n Computer time= 98-01-10 12:00:00.00" + kV98 + kAgree + "\n CMOS clock could not be read."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(report(c), c.out) << c.what;
}

// A clock a few seconds ahead at New Year after a leap year is a few
// seconds fast, not 23 hours slow.
TEST(TimecodeDiftimCompare, NewYearAfterLeapYear)
{
    const Case c{"", dos(1997, 1, 1, 0, 0, 2, 0, 100.0f), velm(96, 12, 31, 23, 59, 58), 0,
                 "\n Computer time= 97-01-01 00:00:02.00\n VELM time    = 96-12-31 23:59:58.00" + kFast +
                     "4.000 seconds.\n" + ticks(72)};
    EXPECT_EQ(report(c), c.out);
}

// ---- diftim on the virtual PC ------------------------------------------

constexpr double kTicksPerDay = 0x1800B0;  // BIOS ticks from midnight to midnight
constexpr double kTick = 86400.0 / kTicksPerDay;

// The line that names UTC second `utc`, at standard time.
std::string lineat(double utc)
{
    const tctest::Civil u = tctest::civil(static_cast<long>(utc));
    return tcline(u.y % 100, u.m, u.d, u.hh, u.mm, u.ss, 0);
}

// Seconds of the day of "hh:mm:ss.hh" after `label` in the report.
double printedtime(const std::string &out, const std::string &label)
{
    const std::size_t at = out.find(label);
    int h = 0, mi = 0, s = 0, hu = 0;
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at + label.size(), "%*d-%*d-%*d %d:%d:%d.%d", &h, &mi, &s, &hu) != 4)
        ADD_FAILURE() << "no " << label << " in " << out;
    return h * 3600.0 + mi * 60 + s + hu / 100.0;
}

// The computer difference in seconds that the report printed.
double printeddif(const std::string &out)
{
    double v = 0;
    std::size_t at = out.find("fast by ");
    if (at != std::string::npos && std::sscanf(out.c_str() + at, "fast by %lf seconds.", &v) == 1)
        return v;
    at = out.find("slow by ");
    if (at != std::string::npos && std::sscanf(out.c_str() + at, "slow by %lf seconds.", &v) == 1)
        return -v;
    EXPECT_NE(out.find(kAgree), std::string::npos) << out;
    return 0;
}

// The DOS clock set from a line, or left off by a known amount: diftim one
// line later reports the difference that the machine holds. DOS reads the
// time of the last tick edge truncated to hundredths; what diftim adds for
// the part of the tick that has run must match the machine to one
// hundredth of a tick, plus the cost of the polls and the printed rounding.
TEST(TimecodeDiftim, ReportsTheDifferenceTheMachineHolds)
{
    struct Case {
        const char *what;
        double clockoffset;
        bool set;
    } const cases[] = {
        {"right after a set", 4.3, true},
        {"clock 2.75 s fast", 2.75, false},
        {"clock 0.3 s slow", -0.3, false},
        {"clock 7.5 s slow", -7.5, false},
    };
    const double linedelay = 0.030;  // the marker arrives this long after its second
    for (const Case &c : cases) {
        vpc::Setup s;
        s.clockoffset = c.clockoffset;
        vpc::Machine m(s);
        double held = 0, expect = 0;
        const vpc::Result r = m.exec([&] {
            cfg.utcdif = -7;
            cfg.dsflag = 1;
            cfg.atflag = 0;
            auto waitfor = [&](double utc) {
                while (m.trueutc() < utc)
                    biosticks(nullptr);
            };
            const double t1 = std::floor(m.trueutc()) + 1;
            waitfor(t1 + linedelay);
            if (c.set)
                parset(lineat(t1).c_str());
            waitfor(t1 + 1 + linedelay);
            // Not within the last 0.2 ms of a tick: diftim reads DOS after one call.
            auto phase = [&] {
                const double dos = m.dosminustrue() + m.truelocal();
                return dos - std::floor(dos / 86400) * 86400 - m.ticks() * kTick;
            };
            while (phase() > kTick - 0.0002)
                biosticks(nullptr);
            const double v = std::fmod(std::floor(m.truelocal() - linedelay), 86400.0);
            held = m.dosminustrue() + (m.truelocal() - std::floor(m.truelocal() - linedelay));
            const double edge = m.ticks() * kTick, run = phase();
            diftim(lineat(t1 + 1).c_str());
            expect = std::floor(edge * 100 + 1e-9) / 100 + run - v;  // DOS's reading plus the tick share run
        });
        const double got = printeddif(r.out);
        EXPECT_NEAR(got, expect, 0.000549 + 0.0005 + 0.00003) << c.what << r.out;
        // DOS's reading lies up to one hundredth behind its tick edge.
        EXPECT_LE(got, held + 0.0011) << c.what;
        EXPECT_GE(got, held - 0.01 - 0.0011) << c.what;
        EXPECT_NEAR(printedtime(r.out, "VELM time    = "), std::fmod(std::floor(m.truelocal() - 1.0), 86400.0),
                    1.0);
        if (c.set) {
            // Set as of the call, which came linedelay after the line's
            // second, to the nearest whole tick: that much behind, within
            // half a tick.
            EXPECT_NEAR(got, -linedelay, kTick / 2 + 0.003) << r.out;
        }
    }
}

}  // namespace
