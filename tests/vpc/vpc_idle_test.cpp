// The virtual PC set up as the fuzz targets set it up (files on a disk in
// memory, idle polling passed over in whole rounds) runs every call exactly
// as the set-up of the tests and the runners does: the same output, the
// same bytes on the line, the same file, the same clocks, at the same
// virtual time. tests/vpc/vpc_idle_btest.cpp compiles this file again for
// krondalb.
#include "tests/support/vpc_seen.h"

namespace {

using seentest::call;

struct Case {
    const char *what;
    std::vector<std::string> args;
    const char *opts;  // line 2 of krondal.cfg
    std::function<void(vpc::Machine &)> during = nullptr;
};

TEST(VpcIdle, CallsRunAsOnTheTestMachine)
{
    const std::vector<Case> cases = {
        {"rate mode, pulses, CMOS", {"--clock-offset", "-3.7", "--cmos-offset", "12"}, "1ebysAn"},
        {"300 bit/s", {"--modem", "connect:300", "--", "-d"}, "1eansan"},
        {"19200 bit/s", {"--modem", "connect:19200", "--line-delay", "30"}, "1egnsan"},
        {"speed following", {"--modem", "connect:2400", "--modem-follows-speed"}, "1eBnsAn"},
        {"busy, then redial", {"--modem", "busy", "--modem", "connect:1200"}, "1ebnsnr"},
        {"lines skipped and garbled", {"--service-fault", "skip:13", "--service-fault", "garble:15"}, "1ebnsAn"},
        {"no marker, long line, bit 7", {"--service-fault", "no-marker:12", "--service-fault", "long:14",
                                         "--service-fault", "bit7:16", "--", "-d"}, "1ebysan"},
        {"carrier lost in the clock loop", {"--service-fault", "carrier-lost:13"}, "1ebnsAn"},
        {"service silent in the header", {"--service-fault", "silent:5", "--", "-d"}, "1ebnsan"},
        {"drifting clocks across midnight", {"--utc", "1998-06-03 06:59:40", "--clock-ppm", "150", "--cmos-ppm",
                                             "-80", "--clock-offset", "-0.08"}, "1ebnsAn"},
        {"no real-time clock", {"--rtc", "none"}, "1ebnsAn"},
        // The program holds the midnight flag through its polling, giving it
        // back at every poll of the tick count, until DOS reads its clock.
        {"midnight in the pulses", {"--utc", "1997-12-09 06:59:20"}, "1ebysAn"},
        {"printer port dead and tick rate changed mid-call", {}, "1ebysAn", [](vpc::Machine &m) {
             m.at(22 * peer::kSec, [&m] { m.setlpt(vpc::Setup::LptDead); });
             m.at(27 * peer::kSec, [&m] { m.setup().clockppm = 400; });
         }},
    };
    scenario::Options fuzzlike;
    fuzzlike.setup.skipidle = true;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::string cfg = seentest::cfgwith(k.opts);
        seentest::Seen a = call(k.args, cfg, {}, nullptr, false, k.during);
        seentest::Seen b = call(k.args, cfg, fuzzlike, nullptr, true, k.during);
        seentest::same(a, b);
        EXPECT_LT(b.calls * 10, a.calls) << "the polling was not passed over";
    }
}

}  // namespace
