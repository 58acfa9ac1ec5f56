// A machine reset after a call runs the next one exactly as a new machine
// does, whatever the first left behind: events still due, clocks set or
// drifting, a real-time clock the first call started, the midnight flag,
// the printer port's writes, the UARTs' registers and line ends, console
// input read. The fuzz targets reset one machine for every run.
// tests/vpc/vpc_reset_btest.cpp compiles this file again for krondalb.
#include "tests/support/vpc_seen.h"

namespace {

using seentest::call;

struct Case {
    const char *what;
    std::vector<std::string> first;  // runner options of the call before the reset
    const char *firstopts;           // and its line 2 of krondal.cfg
    std::vector<std::string> then;   // the call compared
    const char *thenopts;
};

TEST(VpcReset, RunsTheNextCallAsANewMachine)
{
    const std::vector<Case> cases = {
        {"after drifting clocks and pulses, a plain call",
         {"--clock-offset", "-3.7", "--cmos-offset", "12", "--clock-ppm", "150", "--cmos-ppm", "-80"}, "1ebysAn",
         {}, "1ebnsAn"},
        {"after a call that started a stopped real-time clock across midnight, one on the stopped clock",
         {"--utc", "1997-12-09 06:59:20", "--rtc", "carry"}, "1ebysAn", {"--rtc", "carry"}, "1ebndAn"},
        {"after 300 bit/s, the carrier lost and a dead printer port, 19200 bit/s",
         {"--modem", "connect:300", "--service-fault", "carrier-lost:13", "--lpt", "dead"}, "1eaysan",
         {"--modem", "connect:19200", "--line-delay", "30", "--", "-d"}, "1egnsan"},
        {"after a redial answered at the console, the same again",
         {"--modem", "busy", "--modem", "connect:1200", "--input", "y\n"}, "1ebnsnm",
         {"--modem", "busy", "--modem", "connect:1200", "--input", "y\n"}, "1ebnsnm"},
        {"after four ports, COM2 and DOS setting the CMOS clock, the defaults",
         {"--ports", "1,2,3,4", "--post", "four", "--dos", "5"}, "2ebnsAn", {}, "1ebnsAn"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        vpc::Machine reused;
        seentest::Seen before = call(k.first, seentest::cfgwith(k.firstopts), {}, &reused);
        EXPECT_GT(before.r.out.size(), 200u) << before.r.out;
        seentest::Seen fresh = call(k.then, seentest::cfgwith(k.thenopts), {});
        seentest::Seen again = call(k.then, seentest::cfgwith(k.thenopts), {}, &reused);
        seentest::same(fresh, again);
        EXPECT_EQ(fresh.calls, again.calls);
    }
}

}  // namespace
