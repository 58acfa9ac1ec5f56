// The day count between two dates.
#include <gtest/gtest.h>

#include <cstdint>

#include "timecode/timecode.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::civildays;

struct Date {
    int y, m, d;  // years since 1900
};

TEST(TimecodeDaydif, Cases)
{
    struct Case {
        Date d1, d2;  // days from d2 to d1
        int want;
    } const cases[] = {
        {{97, 1, 1}, {96, 12, 31}, 1},     // across the end of a leap year
        {{97, 3, 1}, {96, 3, 1}, 365},
        {{96, 3, 1}, {95, 3, 1}, 366},     // 29 February 1996 between
        {{101, 1, 10}, {100, 2, 15}, 330}, // 29 February 2000 between
        {{97, 3, 1}, {97, 2, 28}, 1},
        {{100, 3, 1}, {100, 2, 28}, 2},
        {{99, 1, 10}, {98, 12, 15}, 26},
        {{96, 12, 31}, {97, 1, 1}, -1},
        {{98, 3, 1}, {98, 3, 1}, 0},
        {{100, 1, 1}, {99, 12, 31}, 1},
        {{1, 1, 1}, {0, 12, 31}, 1},       // 1901 after 1900
        {{189, 9, 17}, {100, 1, 1}, 32767}, // the 16-bit limit,
    };
    for (const Case &c : cases)
        EXPECT_EQ(daydif(c.d1.y, c.d1.m, c.d1.d, c.d2.y, c.d2.m, c.d2.d), c.want)
            << c.d2.y << '-' << c.d2.m << '-' << c.d2.d << " to " << c.d1.y << '-' << c.d1.m << '-' << c.d1.d;
}

// Every date of 1901 to 2099 against a plain day count, at distances that
// cross month ends, leap days, year ends and up to the 16-bit limit.
TEST(TimecodeDaydif, AgreesWithDayCount1901To2099)
{
    struct Day {
        int16_t y, m, d;
    };
    static Day days[72684];
    int n = 0;
    const long first = civildays(1901, 1, 1);
    for (int y = 1901; y <= 2099; y++)
        for (int m = 1; m <= 12; m++) {
            const long len = civildays(y + m / 12, m % 12 + 1, 1) - civildays(y, m, 1);
            for (int d = 1; d <= len; d++)
                days[n++] = {static_cast<int16_t>(y - 1900), static_cast<int16_t>(m), static_cast<int16_t>(d)};
        }
    ASSERT_EQ(n, civildays(2100, 1, 1) - first);
    const int steps[] = {1, 2, 28, 29, 31, 59, 60, 365, 366, 730, 1461, 1462, 10000, 32767};
    int wrong = 0;
    for (int i = 0; i < n; i++)
        for (int k : steps) {
            if (i + k >= n)
                continue;
            const Day &a = days[i], &b = days[i + k];
            const int fwd = daydif(b.y, b.m, b.d, a.y, a.m, a.d);
            const int back = daydif(a.y, a.m, a.d, b.y, b.m, b.d);
            if ((fwd != k || back != -k) && ++wrong <= 10)
                ADD_FAILURE() << a.y << '-' << a.m << '-' << a.d << " +" << k << ": " << fwd << ", " << back;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
