// Decoding time-code lines to local civil time, in both variants.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/config.h"
#include "timecode/timecode.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::civil;
using tctest::Civil;
using tctest::civildays;
using tctest::tcline;
using tctest::zone;

// Checks that time-code lines in UTC decode to the right local date and time, daylight saving
// included, in the clock and the log variant of the decoder. The first test runs a table of chosen
// lines; the last one walks through a whole year and compares the decoder with a plain calendar
// calculation. That walk needs the code a service would send on each date, which servicecode works
// out, and a test of its own pins that helper to known dates first. The zone and daylight flag go
// to the decoder through the global cfg, so they are set before decoding and put back afterwards.
struct Local {
    int yr, mon, day, hour, min, sec;
    // The != used in the whole-year test comes from this operator too, as C++20 derives it from
    // ==.
    bool operator==(const Local &) const = default;
};

Local local(const ReceivedTime &r) { return {r.yr, r.mon, r.day, r.hour, r.min, r.sec}; }

// Lets a failed check print dates; it stands in Local's own namespace, where GoogleTest finds it
// by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Local &l)
{
    return os << l.yr << '-' << l.mon << '-' << l.day << ' ' << l.hour << ':' << l.min << ':' << l.sec;
}

// The first two take the decoder's own values, so that a case's variant can be compared directly
// with the one being run; BOTH must differ from either.
enum Both { CLOCK = DECCLOCK, LOG = DECLOG, BOTH = 2 };

struct Case {
    const char *what;
    std::string line;
    int utcdif, dsflag;
    Both variant;
    Local want;
};

class TimecodeDectim : public ::testing::Test {
protected:
    // zone writes to the global cfg, so without this the last case's zone would carry over into
    // later tests.
    void TearDown() override { cfg = cfgbuiltin; }
    void check(const Case &c)
    {
        zone(c.utcdif, c.dsflag);
        for (int v : {DECCLOCK, DECLOG}) {
            if (c.variant != BOTH && c.variant != v)
                continue;
            EXPECT_EQ(local(dectim(c.line.c_str(), static_cast<int16_t>(v))), c.want)
                << c.what << (v == DECLOG ? " (log)" : " (clock)");
        }
    }
};

TEST_F(TimecodeDectim, ServiceLines)
{
    // Code 01 moves the clock at 01:00 standard time, which is 02:00 daylight time, so 00:30 and
    // 01:30 standard both come out as 01:30. Code 52 at 23:30 with zone +3 becomes 02:30 on the
    // next day, where it counts as 51 and is past the change, hence 03:30. The pivot cases show
    // the variants parting: the clock variant reads 80 as 1980 and 79 as 2079, the log variant 90
    // as 1990 and 89 as 2089.
    const Case cases[] = {
        {"code 00 is standard time", tcline(97, 12, 8, 5, 30, 0, 0), -7, 1, BOTH, {97, 12, 7, 22, 30, 0}},
        {"code 50 adds the hour before the roll back", tcline(98, 7, 1, 5, 30, 0, 50), -7, 1, BOTH,
         {98, 6, 30, 23, 30, 0}},
        {"year 00 rolls back into 1999", tcline(0, 1, 1, 3, 0, 0, 0), -7, 1, BOTH, {99, 12, 31, 20, 0, 0}},
        {"leap February", tcline(0, 3, 1, 2, 0, 0, 0), -7, 1, BOTH, {100, 2, 29, 19, 0, 0}},
        {"common February", tcline(1, 3, 1, 2, 0, 0, 0), -7, 1, BOTH, {101, 2, 28, 19, 0, 0}},
        // The evening before the autumn change is still daylight time.
        {"code 01, evening before", tcline(97, 11, 2, 3, 0, 0, 1), -7, 1, BOTH, {97, 11, 1, 21, 0, 0}},
        // 01:30 standard time on the change day is after the change.
        {"code 01 at 01:30 standard", tcline(97, 11, 2, 1, 30, 0, 1), 0, 1, BOTH, {97, 11, 2, 1, 30, 0}},
        {"code 01 at 00:30 standard", tcline(97, 11, 2, 0, 30, 0, 1), 0, 1, BOTH, {97, 11, 2, 1, 30, 0}},
        {"code 51 before 02:00", tcline(98, 4, 5, 8, 30, 0, 51), -7, 1, BOTH, {98, 4, 5, 1, 30, 0}},
        {"code 51 from 02:00", tcline(98, 4, 5, 10, 0, 0, 51), -7, 1, BOTH, {98, 4, 5, 4, 0, 0}},
        {"code 52 rolled forward to 51", tcline(98, 4, 4, 23, 30, 0, 52), 3, 1, BOTH, {98, 4, 5, 3, 30, 0}},
        {"code 52 rolled forward, before 02:00", tcline(98, 4, 4, 22, 30, 0, 52), 3, 1, BOTH,
         {98, 4, 5, 1, 30, 0}},
        {"code 51 hour 24 rolls into the next day", tcline(98, 4, 5, 23, 15, 0, 51), 0, 1, BOTH,
         {98, 4, 6, 0, 15, 0}},
        {"dsflag 0 ignores code 50", tcline(98, 7, 1, 5, 30, 0, 50), -7, 0, BOTH, {98, 6, 30, 22, 30, 0}},
        {"dsflag 0 ignores code 01", tcline(97, 11, 2, 3, 0, 0, 1), -7, 0, BOTH, {97, 11, 1, 20, 0, 0}},
        {"year end forward", tcline(97, 12, 31, 23, 30, 0, 0), 3, 1, BOTH, {98, 1, 1, 2, 30, 0}},
        {"month end forward in a leap year", tcline(0, 2, 28, 22, 0, 0, 0), 3, 1, BOTH, {100, 2, 29, 1, 0, 0}},
        {"pivot: 85", tcline(85, 6, 1, 12, 0, 0, 0), 0, 1, CLOCK, {85, 6, 1, 12, 0, 0}},
        {"pivot: 85", tcline(85, 6, 1, 12, 0, 0, 0), 0, 1, LOG, {185, 6, 1, 12, 0, 0}},
        {"pivot: 79", tcline(79, 6, 1, 12, 0, 0, 0), 0, 1, BOTH, {179, 6, 1, 12, 0, 0}},
        {"pivot: 80", tcline(80, 6, 1, 12, 0, 0, 0), 0, 1, CLOCK, {80, 6, 1, 12, 0, 0}},
        {"pivot: 89", tcline(89, 6, 1, 12, 0, 0, 0), 0, 1, LOG, {189, 6, 1, 12, 0, 0}},
        {"pivot: 90", tcline(90, 6, 1, 12, 0, 0, 0), 0, 1, BOTH, {90, 6, 1, 12, 0, 0}},
        {"pivot: 05", tcline(5, 6, 1, 12, 0, 0, 0), 0, 1, BOTH, {105, 6, 1, 12, 0, 0}},
        {"bare stretch", "97-12-08 05:30:00 00", -7, 1, BOTH, {97, 12, 7, 22, 30, 0}},
        {"text before the year is skipped", "VELM time code 50790 97-12-08 05:30:00 00 *", -7, 1, BOTH,
         {97, 12, 7, 22, 30, 0}},
        {"minutes and seconds pass through", tcline(97, 12, 8, 5, 59, 59, 0), -7, 1, BOTH,
         {97, 12, 7, 22, 59, 59}},
    };
    for (const Case &c : cases)
        check(c);
}

// Day of the month of the n-th Sunday (n from 1).
int nthsunday(int y, int m, int n)
{
    // Day 0, 1 January 1970, was a Thursday, which is 4 here; adding 11 instead of 4 keeps the sum
    // positive when the remainder is negative, before 1970.
    const int dow1 = static_cast<int>((civildays(y, m, 1) % 7 + 11) % 7);  // 0 = Sunday
    // The % 7 matters when the month begins on a Sunday: for March 2026 the offset is 0, not 7,
    // and the second Sunday is 1 + 0 + 7 = 8.
    return 1 + (7 - dow1) % 7 + 7 * (n - 1);
}

// The service's daylight-saving code of a UTC date: 00 standard, 50
// daylight, counting down through the month of a change to 51 on the
// spring change day and to 01 on the autumn change day.
int servicecode(int y, int m, int d)
{
    if (m == 3) {
        const int change = nthsunday(y, 3, 2);
        // With the change on 8 March, the 1st gives 51 + 7 = 58 and the 8th gives 51; from the 9th
        // it is 50.
        return d <= change ? 51 + (change - d) : 50;
    }
    if (m == 11) {
        const int change = nthsunday(y, 11, 1);
        return d <= change ? 1 + (change - d) : 0;
    }
    return m > 3 && m < 11 ? 50 : 0;
}

TEST(TimecodeDectimCivilTime, ServiceCodeCountsDownToTheChangeDays)
{
    EXPECT_EQ(nthsunday(2026, 3, 2), 8);
    EXPECT_EQ(nthsunday(2026, 11, 1), 1);
    EXPECT_EQ(servicecode(2026, 3, 1), 58);
    EXPECT_EQ(servicecode(2026, 3, 8), 51);
    EXPECT_EQ(servicecode(2026, 3, 9), 50);
    EXPECT_EQ(servicecode(2026, 10, 31), 50);
    EXPECT_EQ(servicecode(2026, 11, 1), 1);
    EXPECT_EQ(servicecode(2026, 11, 2), 0);
    // In 2026 the autumn change falls on the 1st, which leaves no countdown to see, so 2027 with
    // its change on the 7th is used.
    EXPECT_EQ(nthsunday(2027, 11, 1), 7);
    EXPECT_EQ(servicecode(2027, 11, 1), 7);
    EXPECT_EQ(servicecode(2027, 11, 6), 2);
}

// Every quarter hour of 2026, in the US zones 5 to 8 hours west: the
// decoded local time equals civil time, and its hour of daylight saving
// is the civil one, daylight saving from 02:00
// standard time on the second Sunday of March to 02:00 daylight time on
// the first Sunday of November.
TEST(TimecodeDectimCivilTime, WholeYearInFourZones)
{
    const long start = civildays(2026, 1, 1) * 86400;
    const long end = civildays(2027, 1, 1) * 86400;
    for (int west = 5; west <= 8; west++) {
        zone(-west, 1);
        // Both changes are held as UTC seconds. For 5 hours west, 02:00 standard time is 07:00
        // UTC; the autumn change at 02:00 daylight time is 01:00 standard, so 06:00 UTC.
        const long dston = civildays(2026, 3, nthsunday(2026, 3, 2)) * 86400 + (2 + west) * 3600L;
        const long dstoff = civildays(2026, 11, nthsunday(2026, 11, 1)) * 86400 + (1 + west) * 3600L;
        int wrong = 0;
        for (long t = start; t < end; t += 900) {
            const Civil u = civil(t);
            const std::string line = tcline(u.y % 100, u.m, u.d, u.hh, u.mm, 0, servicecode(u.y, u.m, u.d));
            // The start belongs to daylight time and the end does not, so the quarter hour at each
            // change already has the new offset.
            const bool dst = t >= dston && t < dstoff;
            const Civil l = civil(t - west * 3600L + (dst ? 3600 : 0));
            const Local want{l.y - 1900, l.m, l.d, l.hh, l.mm, 0};
            for (int v : {DECCLOCK, DECLOG}) {
                // The hour of daylight saving that it holds is told with it.
                int16_t dshour = -1;
                // dshour tells apart the hour that occurs twice in autumn: 5 hours west, 05:30 and
                // 06:30 UTC both decode to 01:30, with 1 and 0. Its starting value of -1 matches
                // neither, so a value left unset counts as wrong.
                const Local got = local(dectimds(line.c_str(), static_cast<int16_t>(v), &dshour));
                // Each mismatch is counted but only the first ten per zone are printed. substr
                // skips the line break and day number, 8 characters, and keeps the 20 from the
                // year to the daylight code.
                if ((got != want || dshour != (dst ? 1 : 0)) && ++wrong <= 10)
                    ADD_FAILURE() << "zone " << west << (v == DECLOG ? " log" : " clock") << ": " << line.substr(8, 20)
                                  << " gives " << got << " with " << dshour << " hour of daylight saving, civil "
                                  << want;
            }
        }
        EXPECT_EQ(wrong, 0) << "zone " << west;
    }
    // These tests have no fixture to put cfg back, so it is done here.
    cfg = cfgbuiltin;
}

}  // namespace
