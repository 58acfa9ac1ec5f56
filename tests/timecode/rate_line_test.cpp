// The drift-rate estimate inside the clock comparison.
#include <gtest/gtest.h>

#include <string>

#include "clock/clock.h"
#include "config/config.h"
#include "diflog/diflog.h"
#include "platform/vpc/machine.h"
#include "timecode/compare.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::dos;
using tctest::kAgree;
using tctest::kCmos;
using tctest::kFast;
using tctest::kSlow;
using tctest::ticks;
using tctest::velm;
using tctest::withcmos;

// Checks the text the clock comparison prints when it also estimates how fast a clock drifts. A
// case pairs a previous record with this call's clock readings and a time-code line; report runs
// cmpclocks on a virtual PC and returns what it printed, which must equal the expected text
// exactly. Much of the input travels through globals (cfg, prevdif and, in the last test, nowdif,
// nowok and clkset), so these are assigned in the function the machine runs, before the
// comparison. The expected rate is the change of the difference, in seconds, divided by the days
// since the previous record.
PrevDiff prev(int yr, int mon, int day, int hour, int min, int sec, float comp, char cu, float cmos = 0, char mu = 's')
{
    // The values follow PrevDiff's field order by position. The year counts from 1900, so 100 is
    // 2000. The casts are needed because brace initialisation refuses to narrow an int to int16_t.
    return {static_cast<int16_t>(yr),  static_cast<int16_t>(mon), static_cast<int16_t>(day),
            static_cast<int16_t>(hour), static_cast<int16_t>(min), static_cast<int16_t>(sec),
            comp, cu, cmos, mu};
}

// One comparison and its exact output. In these tests wrtdif 2 brings the rate lines, debug 1 the
// elapsed time and previous difference, and atflag 1 the section on the CMOS clock.
struct Case {
    const char *what;
    PrevDiff p;
    ClockReading r;
    std::string line;
    int wrtdif, debug, atflag;
    std::string out;
};

std::string report(const Case &c)
{
    // A machine for each case, so that the captured output holds the lines of one comparison.
    // nowok and clkset are not assigned here; the cases that depend on them are in the last test,
    // which sets them itself.
    vpc::Machine m;
    return m
        .exec([&] {
            cfg.wrtdif = static_cast<int16_t>(c.wrtdif);
            cfg.debug = static_cast<int16_t>(c.debug);
            cfg.atflag = static_cast<int16_t>(c.atflag);
            prevdif = c.p;
            cmpclocks(c.line.c_str(), &c.r);
        })
        .out;
}

// Takes the number as text, so that the rounding to three decimals is tested too and not
// recomputed: 10 s over 26.5 days is 0.37736, expected as "0.377".
std::string rate(const char *v) { return std::string("\n Approximate rate offset= ") + v + " sec/day.\n"; }

const std::string kAt1210 = "\n Computer time= 98-01-10 12:00:00.00\n VELM time    = 98-01-10 12:00:00.00";

TEST(RateLine, Lines)
{
    // velm adds 7 to the hour without carrying, so this line says 25:00:00 on the 10th; taking off
    // the 7 hours of the zone gives 18:00 on the same day. The line below it says 19:00 for 12:00.
    const std::string v9901 = velm(99, 1, 10, 18, 0, 0);
    const std::string v9801 = velm(98, 1, 10, 12, 0, 0);
    const std::string t9901 = "\n Computer time= 99-01-10 18:00:12.00\n VELM time    = 99-01-10 18:00:00.00";
    // Units are brought to seconds before the division. In the hours case 3 h is 10800 s and the
    // previous 0.5 h is 1800 s, so 9000 s over 2 days gives 4500.000. A previous record two days
    // after the received time makes the divisor negative: (0 - 1) / -2 = 0.500. An unknown unit or
    // no elapsed time leaves the rate line out. In the last case the unit is a zero byte, which is
    // appended as a char because a C string would end there.
    const Case cases[] = {
        {"26.5 days", prev(98, 12, 15, 6, 0, 0, 2.0f, 's'), dos(1999, 1, 10, 18, 0, 12, 0), v9901, 2, 0, 0,
         t9901 + kFast + "12.000 seconds.\n" + ticks(218) + rate("0.377")},
        {"26.5 days with diagnostics", prev(98, 12, 15, 6, 0, 0, 2.0f, 's'), dos(1999, 1, 10, 18, 0, 12, 0), v9901,
         2, 1, 0,
         t9901 + "\n time since last comparison=26.500000\n previous difference= 2.000000 sec." + kFast +
             "12.000 seconds.\n" + ticks(218) + rate("0.377")},
        {"hours stage against a difference in hours", prev(98, 1, 8, 12, 0, 0, 0.5f, 'h'),
         dos(1998, 1, 10, 15, 0, 0, 0), v9801, 2, 1, 0,
         "\n Computer time= 98-01-10 15:00:00.00\n VELM time    = 98-01-10 12:00:00.00"
         "\n time since last comparison=2.000000\n previous difference= 1800.000000 sec." +
             kFast + "3.000 hours.\n" + rate("4500.000")},
        {"days stage: one rate line, nothing after", prev(98, 1, 1, 12, 0, 0, 1.0f, 'd'),
         dos(1998, 1, 14, 12, 0, 0, 0), v9801, 2, 0, 0,
         "\n Computer time= 98-01-14 12:00:00.00\n VELM time    = 98-01-10 12:00:00.00" + kFast + "4.000 days.\n" +
             rate("28800.000")},
        {"minutes stage, slow, against minutes", prev(98, 1, 9, 12, 0, 0, -10.0f, 'm'),
         dos(1998, 1, 10, 11, 40, 0, 0), v9801, 2, 0, 0,
         "\n Computer time= 98-01-10 11:40:00.00\n VELM time    = 98-01-10 12:00:00.00" + kSlow +
             "20.000 minutes.\n" + rate("-600.000")},
        {"over the end of a leap year", prev(100, 2, 15, 12, 0, 0, 0.0f, 's'), dos(2001, 1, 10, 12, 0, 3, 30),
         velm(1, 1, 10, 12, 0, 0), 2, 1, 0,
         "\n Computer time=  1-01-10 12:00:03.30\n VELM time    =  1-01-10 12:00:00.00"
         "\n time since last comparison=330.000000\n previous difference= 0.000000 sec." +
             kFast + "3.300 seconds.\n" + ticks(60) + rate("0.010")},
        {"seconds value 0", prev(98, 1, 8, 12, 0, 0, 1.5f, 's'), dos(1998, 1, 10, 12, 0, 0, 0), v9801, 2, 0, 0,
         kAt1210 + kAgree + rate("-0.750")},
        {"previous record after the received time", prev(98, 1, 12, 12, 0, 0, 1.0f, 's'),
         dos(1998, 1, 10, 12, 0, 0, 0), velm(98, 1, 10, 12, 0, 0), 2, 0, 0, kAt1210 + kAgree + rate("0.500")},
        {"unknown unit, no diagnostics", prev(98, 1, 8, 12, 0, 0, 1.5f, 'x'), dos(1998, 1, 10, 12, 0, 0, 0), v9801,
         2, 0, 0, kAt1210 + "\n Units of difference= x, not d,h,m,s." + kAgree},
        {"unknown unit with diagnostics", prev(98, 1, 8, 12, 0, 0, 1.5f, 'x'), dos(1998, 1, 10, 12, 0, 0, 0), v9801,
         2, 1, 0,
         kAt1210 + "\n time since last comparison=2.000000\n Units of difference= x, not d,h,m,s."
                   "\n previous difference= 0.000000 sec." +
             kAgree},
        {"no elapsed time: no rate lines", prev(98, 1, 10, 12, 0, 0, 1.5f, 's', 2.0f, 's'),
         withcmos(dos(1998, 1, 10, 12, 0, 0, 0), 98, 1, 10, 12, 0, 2), v9801, 2, 1, 1,
         kAt1210 + "\n time since last comparison=0.000000\n previous difference= 1.500000 sec." + kAgree + kCmos +
             "\nCMOS time= 98-01-10 12:00:02\nVELM time= 98-01-10 12:00:00" + kFast + "2.000 seconds.\n"},
        {"CMOS rate from minutes", prev(98, 1, 8, 12, 0, 0, 0.0f, 's', 0.5f, 'm'),
         withcmos(dos(1998, 1, 10, 12, 0, 0, 0), 98, 1, 10, 12, 0, 45), v9801, 2, 0, 1,
         kAt1210 + kAgree + rate("0.000") + kCmos + "\nCMOS time= 98-01-10 12:00:45\nVELM time= 98-01-10 12:00:00" +
             kFast + "45.000 seconds.\n" + rate("7.500")},
        {"CMOS days stage", prev(98, 1, 8, 12, 0, 0, 0.0f, 's', 0.0f, 's'),
         withcmos(dos(1998, 1, 10, 12, 0, 0, 0), 98, 1, 7, 12, 0, 0), v9801, 2, 0, 1,
         kAt1210 + kAgree + rate("0.000") + kCmos + "\nCMOS time= 98-01-07 12:00:00\nVELM time= 98-01-10 12:00:00" +
             kSlow + "3.000 days.\n" + rate("-129600.000")},
        {"CMOS unit unknown", prev(98, 1, 8, 12, 0, 0, 0.0f, 's', 2.0f, 'q'),
         withcmos(dos(1998, 1, 10, 12, 0, 0, 0), 98, 1, 10, 12, 0, 0), v9801, 2, 1, 1,
         kAt1210 + "\n time since last comparison=2.000000\n previous difference= 0.000000 sec." + kAgree +
             rate("0.000") + kCmos + "\nCMOS time= 98-01-10 12:00:00\nVELM time= 98-01-10 12:00:00" +
             "\n units of difference=q, not d,h,m,s.\n Time agrees to within 1 second.\n"},
        {"no record read", PrevDiff{}, dos(1998, 1, 10, 12, 0, 0, 0), v9801, 2, 0, 0,
         kAt1210 + std::string("\n Units of difference= ") + '\0' + ", not d,h,m,s." + kAgree},
    };
    for (const Case &c : cases)
        EXPECT_EQ(report(c), c.out) << c.what;
}

// Without the rate mode, none of its lines appear, diagnostics or not.
TEST(RateLine, OnlyInRateMode)
{
    // The CMOS section itself stays in the expected text, since atflag is 1 below; what must be
    // missing is its rate and its complaint about the unit.
    const std::string cmos = kCmos + "\nCMOS time= 98-01-10 12:00:02\nVELM time= 98-01-10 12:00:00" + kFast +
                             "2.000 seconds.\n";
    for (int wrtdif : {0, 1})
        for (int debug : {0, 1}) {
            // The units x and q would each bring a complaint in rate mode, so any use of the
            // previous record would show in the output. The out field stays empty because the
            // expected text is put together in the check.
            const Case c{"", prev(98, 1, 8, 12, 0, 0, 1.5f, 'x', 2.0f, 'q'),
                         withcmos(dos(1998, 1, 10, 12, 0, 0, 0), 98, 1, 10, 12, 0, 2), velm(98, 1, 10, 12, 0, 0),
                         wrtdif, debug, 1, ""};
            EXPECT_EQ(report(c), kAt1210 + kAgree + cmos) << "wrtdif " << wrtdif << " debug " << debug;
        }
}

// After this call's set, the comparison sees what the set left; the rate is
// that of this call's record, made before the set, over the time from the
// previous record to it, and the comparison's lines are as ever.
TEST(RateLine, AfterASetFromThisCallsRecord)
{
    // From this record to the next one is 26.5 days. The DOS difference goes from 2 s to 12 s, a
    // rate of 0.377; the CMOS difference goes from 1 s to 4 min, so (240 - 1) / 26.5 = 9.019.
    const PrevDiff before = prev(98, 12, 15, 6, 0, 0, 2.0f, 's', 1.0f, 's');
    const PrevDiff record = prev(99, 1, 10, 18, 0, 0, 12.0f, 's', 4.0f, 'm');
    // What the set left: the DOS clock 0.10 s fast, which is about 1.8 ticks and is expected as 1,
    // and the CMOS clock on the same second as the line.
    const ClockReading left = withcmos(dos(1999, 1, 10, 18, 0, 30, 10), 99, 1, 10, 18, 0, 30);
    const std::string line = velm(99, 1, 10, 18, 0, 30);
    // Only the elapsed days vary between the cases. The 30 s from the record to this line add 30 /
    // 86400 = 0.000347 day, so 26.500347 shows that the time was taken to the line and 26.500000
    // that it was taken to the record.
    auto shown = [](const char *days) {
        return "\n Computer time= 99-01-10 18:00:30.10\n VELM time    = 99-01-10 18:00:30.00"
               "\n time since last comparison=" + std::string(days) + "\n previous difference= 2.000000 sec." +
               kFast + "0.100 seconds.\n" + ticks(1);
    };
    const std::string cmos = kCmos + "\nCMOS time= 99-01-10 18:00:30\nVELM time= 99-01-10 18:00:30" +
                             "\n Time agrees to within 1 second.\n";
    // With set at 0 the rates come from the differences just measured: (0.1 - 2) / 26.500347 =
    // -0.072 for the DOS clock and (0 - 1) / 26.500347 = -0.038 for the CMOS clock.
    const struct {
        const char *what;
        int set, ok;
        char cmosunit;
        std::string out;
    } cases[] = {
        {"both clocks", 1, 1, 'm', shown("26.500000") + rate("0.377") + cmos + rate("9.019")},
        // A CMOS clock the record could not read has no rate.
        {"the record without its CMOS part", 1, 1, '\n', shown("26.500000") + rate("0.377") + cmos},
        // No difference from before the set: no rate at all.
        {"no record made this call", 1, 0, 'm', shown("26.500347") + cmos},
        {"no set: the comparison's differences", 0, 1, 'm',
         shown("26.500347") + rate("-0.072") + cmos + rate("-0.038")},
    };
    for (const auto &c : cases) {
        vpc::Machine m;
        std::string out = m.exec([&] {
                               cfg.wrtdif = 2;
                               cfg.debug = 1;
                               cfg.atflag = 1;
                               prevdif = before;
                               nowdif = record;
                               // This has to follow the copy of the whole record, which would
                               // overwrite the case's unit.
                               nowdif.cmosunit = c.cmosunit;
                               nowok = static_cast<int16_t>(c.ok);
                               clkset = static_cast<int16_t>(c.set);
                               cmpclocks(line.c_str(), &left);
                           }).out;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

}  // namespace
