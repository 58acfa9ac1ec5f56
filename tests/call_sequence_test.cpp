// Series of calls on one PC, days apart, carried from call to call by the
// runner's state file while its clocks drift: the rate line of each clock
// against the drift the machine itself shows between the calls, whether
// the calls set the clocks or not.
#include <cstdio>
#include <filesystem>

#include "call_fixture.h"

namespace {

using namespace calltest;

// The PC: its DOS clock gains, its CMOS clock loses.
const std::vector<std::string> kPc = {"--utc",       "2026-06-01 12:00:00", "--clock-offset", "7",  "--cmos-offset",
                                      "-4",          "--clock-ppm",         "50",             "--cmos-ppm", "-40"};

struct Seq {
    const char *name;
    const char *sets;  // a letter a call: s sets the clocks, d leaves them
    bool emptyfile;    // an empty krondal.dif before the first call, else none
    const char *after; // between calls, as --after takes it
    double days;
};

const Seq kSeqs[] = {
    {"always set", "sssss", false, "1d", 1},
    {"never set", "ddddd", false, "2d", 2},
    {"set every other call", "sdsdsd", false, "1d", 1},
    {"set every other call, the first leaves them", "dsdsds", false, "36h", 1.5},
    {"always set, from an empty file", "sssss", true, "3d", 3},
};

struct Point {
    Call c;
    double dos0 = 0, cmos0 = 0;  // each clock minus true local time at power-on
};

// One call of the series: the PC from the state file, or kPc for the first.
Point callof(diftest::Disk &disk, const std::string &state, bool first, const char *after, char set)
{
    disk.put("krondal.cfg", cfgfile("T555", std::string("1ehn") + set + "An"));
    std::vector<std::string> args = {"--state", state};
    if (first) args.insert(args.end(), kPc.begin(), kPc.end());
    else args.insert(args.end(), {"--after", after});
    scenario::Options o;
    EXPECT_EQ(scenario::parse(args, o), "");
    o.setup.diskdir = disk.dir.string();
    scenario::Call call(o);
    vpc::Machine &m = call.machine();
    Point p;
    p.dos0 = m.dosminustrue();
    p.cmos0 = m.cmosminustrue();
    p.c.startlocal = m.truelocal();
    p.c.r = call.run(krondal);
    p.c.dos = m.dosminustrue();
    p.c.cmos = m.cmosminustrue();
    p.c.endlocal = m.truelocal();
    return p;
}

TEST(Sequence, RatesAreTheDriftOfTheMachine)
{
    std::printf("%-46s call   computer rate (true)      CMOS rate (true)\n", "");
    for (const Seq &q : kSeqs) {
        SCOPED_TRACE(q.name);
        diftest::Disk disk;
        std::string state = (disk.dir / "pc.state").string();
        if (q.emptyfile) disk.put("krondal.dif", "");
        std::vector<Point> pts;
        std::size_t records = 0;
        for (std::size_t i = 0; q.sets[i]; ++i) {
            SCOPED_TRACE("call " + std::to_string(i + 1));
            bool set = q.sets[i] == 's';
            pts.push_back(callof(disk, state, i == 0, q.after, q.sets[i]));
            const Point &p = pts.back();
            const std::string &out = p.c.r.out;
            ASSERT_EQ(p.c.r.status, 0) << out;
            // The comparison still tells what the set left. In an empty
            // file there is no unit to take the difference in.
            bool unknown = q.emptyfile && i == 0;
            EXPECT_EQ(count(out, "\n Units of difference= "), unknown ? 1 : 0) << out;
            if (set && !unknown) expectset(p.c, 1200);
            std::string file = disk.get("krondal.dif");
            records += set ? 2 : 1;
            ASSERT_EQ(calltest::records(file).size(), records) << file;
            std::vector<double> rate = rates(out);
            if (i == 0) {
                EXPECT_EQ(rate.size(), 0u) << out;
                continue;
            }
            ASSERT_EQ(rate.size(), 2u) << out;
            // The machine's own drift between the calls, per day.
            const Point &was = pts[i - 1];
            double gap = p.c.startlocal - was.c.endlocal;
            ASSERT_NEAR(gap, q.days * 86400, 120);
            double dos = (p.dos0 - was.c.dos) / gap * 86400, cmos = (p.cmos0 - was.c.cmos) / gap * 86400;
            // Each end of the interval is one reading: the DOS clock's to
            // a tick, the CMOS clock's to its second.
            EXPECT_NEAR(rate[0], dos, 2 * kTick / q.days) << out;
            EXPECT_NEAR(rate[1], cmos, 2.0 / q.days) << out;
            std::printf("%-46s %4zu  %8.3f (%8.3f)     %8.3f (%8.3f)\n", i == 1 ? q.name : "", i + 1, rate[0], dos,
                        rate[1], cmos);
        }
    }
}

}  // namespace
