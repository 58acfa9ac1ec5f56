// What a whole call on the virtual PC did, as the machine and the stand-ins
// saw it, for tests that run one call on two machines set up differently
// and require the same of both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/diflog_fixture.h"
#include "driver/driver.h"
#include "platform/vpc/disk.h"
#include "tests/support/scenario.h"
#include "tests/support/tracehint.h"

namespace seentest {

struct Seen {
    vpc::Result r;
    std::string sent, heard, dif;
    double dos = 0, cmos = 0;
    peer::Nanos end = 0;
    std::vector<std::pair<peer::Nanos, int>> lpt;
    std::uint64_t calls = 0;
};

const std::string kDif = "97-12-07 10:00:03    -0.250s    -1.00s\r\n";

// One call of krondal (krondalb in a _btest) with runner options `args`
// and `cfg` as krondal.cfg, on a machine of its own or on `onto`, reset
// first. `memory` puts the files on a disk in memory instead of a
// directory. `during` schedules what happens to the machine as it runs.
inline Seen call(const std::vector<std::string> &args, const std::string &cfg, scenario::Options o,
                 vpc::Machine *onto = nullptr, bool memory = false,
                 const std::function<void(vpc::Machine &)> &during = nullptr)
{
    std::vector<std::string> all{"--utc", "1997-12-08 17:00:00"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(scenario::parse(all, o), "");
    diftest::Disk dir;
    vpc::Disk disk;
    if (memory) {
        o.setup.disk = &disk;
        disk.put("krondal.cfg", cfg);
        disk.put("KRONDAL.DIF", kDif);
    } else {
        o.setup.diskdir = dir.dir.string();
        dir.put("krondal.cfg", cfg);
        dir.put("krondal.dif", kDif);
    }
    scenario::Call c(o, onto);
    if (during) during(c.machine());
    Seen s;
    s.r = c.run(krondal);
    vpc::Machine &m = c.machine();
    m.idle(peer::kSec);  // and what follows the program's end
    s.sent = m.sent(c.uart());
    s.heard = c.service().heard();
    s.dif = memory ? disk.get("krondal.dif") : dir.get("krondal.dif");
    s.dos = m.dosminustrue();
    s.cmos = m.cmosminustrue();
    s.end = m.now();
    for (const vpc::LptWrite &w : m.lptwrites()) s.lpt.emplace_back(w.at, w.value);
    s.calls = m.calls();
    return s;
}

inline void same(const Seen &a, const Seen &b)
{
    EXPECT_EQ(a.r.status, b.r.status);
    EXPECT_EQ(a.r.aborted, b.r.aborted);
    EXPECT_EQ(a.r.out, b.r.out);
    EXPECT_EQ(a.r.err, b.r.err);
    EXPECT_EQ(a.sent, b.sent);
    EXPECT_EQ(a.heard, b.heard);
    EXPECT_EQ(a.dif, b.dif);
    EXPECT_EQ(a.dos, b.dos);
    EXPECT_EQ(a.cmos, b.cmos);
    EXPECT_EQ(a.end, b.end);
    EXPECT_EQ(a.lpt, b.lpt);
    EXPECT_GT(a.r.out.size(), 200u) << a.r.out;  // a call, not an early end
}

inline std::string cfgwith(const char *opts) { return std::string("T5551212\r\n") + opts + "\r\n-7\r\n1 1\r\n"; }

}  // namespace seentest
