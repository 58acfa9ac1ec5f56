// The FreeDOS whole-call test's look at its guest's clock: a DOS clock that
// fell behind QEMU's CMOS clock between two difference records makes the
// session a skip with the reason, and only one that fell further than the
// records' whole seconds allow.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/guestclock.h"

namespace {

// Two records of krondal.dif, 70 s apart: before, the computer clock 30 s
// slow and the CMOS clock as far; after, the differences given.
std::vector<calltest::Record> pair(const std::string &comp, const std::string &cmos)
{
    return calltest::records("26-06-01 12:00:00   -30.000s    -30.00s\r\n26-06-01 12:01:10 " + comp + " " + cmos +
                             "\r\n");
}

TEST(DosGuestClock, FiresOnlyWhenTheDosClockFellBehindByMoreThanItsBound)
{
    struct Case {
        const char *what;
        std::string comp, cmos;
        const char *said;  // nullptr: no skip
    } const cases[] = {
        {"kept up", "  -30.000s", "   -30.00s", nullptr},
        {"both clocks behind alike", "  -34.000s", "   -34.00s", nullptr},
        {"behind by a tenth less than the bound", "  -31.900s", "   -30.00s", nullptr},
        {"behind by the bound", "  -32.000s", "   -30.00s", nullptr},
        {"behind by more than the bound", "  -32.100s", "   -30.00s", "fell 2.1 s behind QEMU's CMOS clock in 70 s"},
        {"behind by many seconds", "  -41.500s", "   -30.00s", "fell 11.5 s behind QEMU's CMOS clock in 70 s"},
        {"the CMOS clock fell behind, not the DOS clock", "  -30.000s", "   -35.00s", nullptr},
        {"the DOS clock ran ahead", "  -20.000s", "   -30.00s", nullptr},
        {"a clock told in minutes", "  -45.000m", "   -30.00s", nullptr},
        {"a record without its CMOS part", "  -41.500s", "     0.00", nullptr},
    };
    for (const Case &c : cases) {
        std::vector<calltest::Record> r = pair(c.comp, c.cmos);
        ASSERT_EQ(r.size(), 2u) << c.what;
        std::string why = freedos::guestbehind(r[0], r[1], "7.25");
        if (!c.said) {
            EXPECT_EQ(why, "") << c.what;
            continue;
        }
        EXPECT_NE(why.find(c.said), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find("(load average 7.25)"), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find("too busy for QEMU, not judged"), std::string::npos) << c.what << ": " << why;
    }
}

}  // namespace
