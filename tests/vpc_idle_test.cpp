// The virtual PC set up as the fuzz targets set it up (files on a disk in
// memory, idle polling passed over in whole rounds) runs every call exactly
// as the set-up of the tests and the runners does: the same output, the
// same bytes on the line, the same file, the same clocks, at the same
// virtual time. tests/vpc_idle_btest.cpp compiles this file again for
// krondalb.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diflog_fixture.h"
#include "driver/driver.h"
#include "platform/vpc/disk.h"
#include "tests/support/scenario.h"

namespace {

struct Seen {
    vpc::Result r;
    std::string sent, heard, dif;
    double dos = 0, cmos = 0;
    peer::Nanos end = 0;
    int pulses = 0;
    std::uint64_t calls = 0;
};

const std::string kDif = "97-12-07 10:00:03    -0.250s    -1.00s\r\n";

// `during` schedules what happens to the machine while the program runs.
Seen call(const std::vector<std::string> &args, const std::string &cfg, bool fuzzlike,
          const std::function<void(vpc::Machine &)> &during)
{
    std::vector<std::string> all{"--utc", "1997-12-08 17:00:00"};
    all.insert(all.end(), args.begin(), args.end());
    scenario::Options o;
    EXPECT_EQ(scenario::parse(all, o), "");
    diftest::Disk dir;
    vpc::Disk memory;
    if (fuzzlike) {
        o.setup.disk = &memory;
        o.setup.skipidle = true;
        memory.put("krondal.cfg", cfg);
        memory.put("KRONDAL.DIF", kDif);
    } else {
        o.setup.diskdir = dir.dir.string();
        dir.put("krondal.cfg", cfg);
        dir.put("krondal.dif", kDif);
    }
    scenario::Call c(o);
    if (during) during(c.machine());
    Seen s;
    s.r = c.run(krondal);
    vpc::Machine &m = c.machine();
    m.idle(peer::kSec);  // and what follows the program's end
    s.sent = m.sent(c.uart());
    s.heard = c.service().heard();
    s.dif = fuzzlike ? memory.get("krondal.dif") : dir.get("krondal.dif");
    s.dos = m.dosminustrue();
    s.cmos = m.cmosminustrue();
    s.end = m.now();
    s.pulses = m.pulses();
    s.calls = m.calls();
    return s;
}

struct Case {
    const char *what;
    std::vector<std::string> args;
    const char *opts;  // line 2 of krondal.cfg
    std::function<void(vpc::Machine &)> during = nullptr;
};

TEST(FuzzMachine, CallsRunAsOnTheTestMachine)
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
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::string cfg = std::string("T5551212\r\n") + k.opts + "\r\n-7\r\n1 1\r\n";
        Seen a = call(k.args, cfg, false, k.during), b = call(k.args, cfg, true, k.during);
        EXPECT_EQ(a.r.status, b.r.status);
        EXPECT_EQ(a.r.out, b.r.out);
        EXPECT_EQ(a.r.err, b.r.err);
        EXPECT_EQ(a.sent, b.sent);
        EXPECT_EQ(a.heard, b.heard);
        EXPECT_EQ(a.dif, b.dif);
        EXPECT_EQ(a.dos, b.dos);
        EXPECT_EQ(a.cmos, b.cmos);
        EXPECT_EQ(a.end, b.end);
        EXPECT_EQ(a.pulses, b.pulses);
        EXPECT_GT(a.r.out.size(), 200u) << a.r.out;  // a call, not an early end
        EXPECT_LT(b.calls * 10, a.calls) << "the polling was not passed over";
    }
}

}  // namespace
