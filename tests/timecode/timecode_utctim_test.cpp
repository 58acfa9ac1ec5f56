// A line's time in UTC with its leap-second flag, as a time daemon takes it.
#include <gtest/gtest.h>

#include <string>

#include "timecode/timecode.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::tcline;
using tctest::zone;

// utctim gives the line's fields as sent, with the year counted from 1900, so 05 comes out as 105
// and second 60 stays 60. The leap flag counts only as a lone digit 1 or 2 set off by blanks after
// the daylight-saving code; the other forms tried here give 0.
TEST(TimecodeUtctim, AsTheServiceSentItWhateverTheZone)
{
    struct Case {
        const char *what;
        std::string line;
        int yr, mon, day, hour, min, sec, leap;
    } cases[] = {
        {"a service line", tcline(97, 12, 8, 23, 59, 58, 0), 97, 12, 8, 23, 59, 58, 0},
        {"summer time: the hour stays UTC", tcline(98, 7, 1, 5, 30, 0, 50), 98, 7, 1, 5, 30, 0, 0},
        {"a year below 80 is of the 2000s", tcline(79, 1, 2, 3, 4, 5, 0), 179, 1, 2, 3, 4, 5, 0},
        {"80 is 1980", tcline(80, 1, 1, 0, 0, 0, 0), 80, 1, 1, 0, 0, 0, 0},
        {"a second added this month", "\r\n51375 99-06-30 23:59:60 50 1 +.1 045.0 UTC(VELM) *", 99, 6, 30, 23, 59,
         60, 1},
        {"a second dropped", "\r\n51375 99-12-31 12:00:00 00 2 +.1 045.0 UTC(VELM) #", 99, 12, 31, 12, 0, 0, 2},
        {"no flag after the code", "\r\n 05-03-04 06:07:08 00 *", 105, 3, 4, 6, 7, 8, 0},
        {"the code at the line's end", "05-03-04 06:07:08 00", 105, 3, 4, 6, 7, 8, 0},
        {"a number that is no flag", "05-03-04 06:07:08 00 12 *", 105, 3, 4, 6, 7, 8, 0},
        {"a digit run on", "05-03-04 06:07:08 00 1x *", 105, 3, 4, 6, 7, 8, 0},
        {"a flag out of range", "05-03-04 06:07:08 00 3 *", 105, 3, 4, 6, 7, 8, 0},
        {"the flag right after the code", "05-03-04 06:07:08 001 *", 105, 3, 4, 6, 7, 8, 0},
    };
    // A conversion to local time would show in the fields: at -7 the line of 23:59:58 would read
    // 16:59:58, and at 10 it would fall on the next day.
    for (int utcdif : {-7, 0, 10}) {
        zone(utcdif, 1);
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.what) + ", utcdif " + std::to_string(utcdif));
            // No case expects -1, so a call that left the flag unwritten would fail, also where 0
            // is wanted.
            int16_t leap = -1;
            ReceivedTime r = utctim(k.line.c_str(), &leap);
            EXPECT_EQ(r.yr, k.yr);
            EXPECT_EQ(r.mon, k.mon);
            EXPECT_EQ(r.day, k.day);
            EXPECT_EQ(r.hour, k.hour);
            EXPECT_EQ(r.min, k.min);
            EXPECT_EQ(r.sec, k.sec);
            EXPECT_EQ(leap, k.leap);
        }
    }
}

}  // namespace
