// Series of calls on one PC, days apart, carried from call to call by the
// runner's state file while its clocks drift: the rate line of each clock
// against the drift the machine itself shows between the calls, whether
// the calls set the clocks or not.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/support/call_fixture.h"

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

// The rate lines of the never-set series, digit for digit. Taking a call's
// set into account changed none of them; the break polled in every wait
// moved the readings by microseconds, and some rates in their last digit.
#ifdef KRONDALB
const char kNeverSet[] = "4.467 -3.499 4.472 -3.499 4.467 -3.499 4.467 -3.499 ";
#else
const char kNeverSet[] = "4.469 -3.499 4.469 -3.499 4.466 -3.499 4.469 -3.499 ";
#endif

struct Point {
    Call c;
    double dos0 = 0, cmos0 = 0;  // each clock minus true local time at power-on
};

// One call of the series: the PC from the state file, or kPc for the first.
Point callof(diftest::Disk &disk, const std::string &state, bool first, const char *after, char set,
             const std::vector<std::string> &more = {})
{
    disk.put("krondal.cfg", cfgfile("T555", std::string("1ehn") + set + "An"));
    std::vector<std::string> args = {"--state", state};
    if (first) args.insert(args.end(), kPc.begin(), kPc.end());
    else args.insert(args.end(), {"--after", after});
    args.insert(args.end(), more.begin(), more.end());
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

TEST(CallSequence, RatesAreTheDriftOfTheMachine)
{
    std::printf("%-46s call   computer rate (true)      CMOS rate (true)\n", "");
    for (const Seq &q : kSeqs) {
        SCOPED_TRACE(q.name);
        diftest::Disk disk;
        std::string state = (disk.dir / "pc.state").string();
        if (q.emptyfile) disk.put("krondal.dif", "");
        std::vector<Point> pts;
        std::size_t records = 0;
        std::string printed;
        for (std::size_t i = 0; q.sets[i]; ++i) {
            SCOPED_TRACE("call " + std::to_string(i + 1));
            bool set = q.sets[i] == 's';
            pts.push_back(callof(disk, state, i == 0, q.after, q.sets[i]));
            const Point &p = pts.back();
            const std::string &out = p.c.r.out;
            ASSERT_EQ(p.c.r.status, 0) << out;
            // The comparison still tells what the set left. The first call
            // has no previous difference to take a rate from (no file, or
            // an empty one), and says so.
            EXPECT_EQ(count(out, "\n Can't read previous difference for rate estimate."), i == 0 ? 1 : 0) << out;
            EXPECT_EQ(count(out, "nits of difference"), 0) << out;
            if (set) expectset(p.c, 1200);
            std::string file = disk.get("krondal.dif");
            records += set ? 2 : 1;
            ASSERT_EQ(calltest::records(file).size(), records) << file;
            std::vector<double> rate = rates(out);
            if (i == 0) {
                EXPECT_EQ(rate.size(), 0u) << out;
                continue;
            }
            ASSERT_EQ(rate.size(), 2u) << out;
            static const std::regex line("\n Approximate rate offset= (\\S+) sec/day\\.\n");
            for (std::sregex_iterator r(out.begin(), out.end(), line), end; r != end; ++r) printed += (*r)[1].str() + " ";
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
        if (std::string(q.name) == "never set") {
            EXPECT_EQ(printed, kNeverSet);
        }
    }
}

// The DOS clock set by hand between two calls, out of the program's sight:
// the call after it gives one wrong rate, and the calls after that are
// right again.
TEST(CallSequence, ClockSetByHandGivesOneWrongRate)
{
    diftest::Disk disk;
    std::string state = (disk.dir / "pc.state").string();
    std::vector<Point> pts;
    std::vector<double> comp;
    for (int i = 0; i < 5; ++i) {
        std::vector<std::string> byhand;
        if (i == 2) byhand = {"--clock-offset", "-20"};
        pts.push_back(callof(disk, state, i == 0, "1d", 's', byhand));
        std::vector<double> rate = rates(pts.back().c.r.out);
        comp.push_back(rate.empty() ? 0 : rate[0]);
        if (i > 0) {
            ASSERT_EQ(rate.size(), 2u) << pts.back().c.r.out;
        }
    }
    double dos = (pts[4].dos0 - pts[3].c.dos) / (pts[4].c.startlocal - pts[3].c.endlocal) * 86400;
    EXPECT_NEAR(pts[2].dos0, -20.0, 1e-9);
    EXPECT_NEAR(comp[2], -20.0 - pts[1].c.dos, 2 * kTick);  // the set by hand, as if drift
    for (int i : {1, 3, 4}) EXPECT_NEAR(comp[i], dos, 2 * kTick) << "call " << i + 1;
}

// What the runner's state file takes, and what it refuses.
TEST(CallSequence, StateFileOptions)
{
    diftest::Disk disk;
    std::string state = (disk.dir / "pc.state").string();
    auto parse = [](std::vector<std::string> args) {
        scenario::Options o;
        return scenario::parse(args, o);
    };
    EXPECT_EQ(parse({"--after", "1d"}), "--after needs --state");
    EXPECT_NE(parse({"--state", state, "--after", "1d"}).find("no state file"), std::string::npos);
    EXPECT_EQ(parse({"--state", state, "--after", "1x"}), "bad value for --after: 1x");
    EXPECT_EQ(parse({"--state", state, "--after", "-1d"}), "bad value for --after: -1d");

    disk.put("pc.state", "utc 12\n");
    EXPECT_NE(parse({"--state", state}).find("is not a PC state"), std::string::npos);

    // A call writes it; the next starts from it, its time moved on and its
    // clocks run on; this call's options go first, but the time.
    diftest::fs::remove(state);
    callof(disk, state, true, "", 'd');
    scenario::Options o;
    ASSERT_EQ(scenario::parse({"--utc", "2026-06-01 12:00:00", "--state", state}, o).find("--utc: "), 0u);
    scenario::Options later, again;
    ASSERT_EQ(scenario::parse({"--state", state, "--after", "6h"}, later), "");
    ASSERT_EQ(scenario::parse({"--state", state, "--after", "6h", "--clock-ppm", "0", "--zone", "z"}, again), "");
    std::ifstream f(state);
    std::string key;
    double utc = 0, dos = 0;
    while (f >> key)
        if (key == "utc") f >> utc;
        else if (key == "clock-offset") f >> dos;
    EXPECT_NEAR(later.setup.utc, utc + 6 * 3600, 1e-6);
    EXPECT_EQ(later.setup.clockppm, 50);
    EXPECT_EQ(later.setup.cmosppm, -40);
    EXPECT_EQ(later.setup.zonewest, 7);
    EXPECT_NEAR(later.setup.clockoffset - dos, 6 * 3600 * ((1 + 50e-6) * (1 + vpc::kDosGainPpm * 1e-6) - 1), 1e-6);
    EXPECT_EQ(again.setup.clockppm, 0);
    EXPECT_EQ(again.setup.zonewest, 0);
}

}  // namespace
