// Whole calls of the DOS program on FreeDOS in QEMU, against dorpsim's
// modem and time service on COM1. FreeDOS starts its clock from the CMOS
// clock, 30 s behind the zone of the configuration, and here the sets take:
// the program must set both clocks, say so, and find them right after.
// The console output is the virtual PC's on its FreeDOS machine.
// tests/dos/dos_freedos_btest.cpp compiles this file again for KRONDALB.COM.
#include <algorithm>
#include <functional>

#include "tests/support/dos_fixture.h"
#include "tests/support/freedos.h"

namespace {

using namespace dostest;

const char kNumber[] = "T5551234";
const char kMountain[] = "MST7MDT,M3.2.0,M11.1.0";
const std::vector<std::string> kFreeDos = {"--dos", "freedos"};

// A FreeDOS of its own in `dir`, 30 s behind, with dorpsim's modem and
// service behind COM1 (these options), the program configured by the
// files `cfgs` and the batch of `batch`.
std::string boot(const fs::path &dir, std::vector<std::string> dorpargs,
                 const std::vector<std::pair<std::string, std::string>> &cfgs,
                 const std::function<void(freedos::Session &)> &batch, int seconds)
{
    if (!freedos::unavailable({kProgram}).empty()) return "";
    freedos::Session s(dir);
    s.install(kProgram);
    dorpargs.insert(dorpargs.end(), {"--dial-time", "1"});
    Dorpsim dorp(s.dir(), dorpargs);
    if (dorp.port().empty()) return "dorpsim gave no port: " + dorp.out();
    s.com1 = "tcp:127.0.0.1:" + dorp.port();
    for (const auto &[name, text] : cfgs) s.put(name, text);
    batch(s);
    s.zone = kMountain;
    s.offset = -kBehindBy;
    return s.start(std::chrono::seconds(seconds));
}

class DosFreedos : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = freedos::unavailable({kProgram});
        if (!why.empty()) GTEST_SKIP() << why;
        const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test = t->test_suite_name() + std::string(".") + t->name();
        std::string problem = played::problem(test);
        // Not this test's to judge: another build's FreeDOS tests had the machine's QEMUs.
        if (problem.starts_with(freedos::kNoPlace)) GTEST_SKIP() << problem;
        ASSERT_EQ(problem, "");
        s_ = std::make_unique<freedos::Session>(played::folder(test), false);
        std::printf("FreeDOS in QEMU: %.1f s from start to the batch's end\n", s_->seconds());
    }
    void TearDown() override
    {
        if (s_ && !HasFailure()) fs::remove_all(s_->dir());
    }
    std::unique_ptr<freedos::Session> s_;
};

[[maybe_unused]] const bool kSet = played::add("DosFreedos.SetThenCompareAsOnTheVirtualPc", [](const fs::path &dir) {
    return boot(dir, {"--calls", "2"},
                {{"FIRST.CFG", calltest::cfgfile(kNumber, "1ebnsa")}, {"SECOND.CFG", calltest::cfgfile(kNumber, "1ebndA")}},
                [](freedos::Session &s) {
                    s.line("copy FIRST.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM -d", "A");
                    s.line("copy KRONDAL.DIF FIRST.DIF >NUL");
                    s.line("copy SECOND.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM", "B");
                },
                200);
});

// QEMU's PC keeps its CMOS clock by the host's clock, FreeDOS its own by
// the timer's ticks, which a QEMU that gets too little of the processor
// loses: the DOS clock then falls behind the CMOS clock where no program
// sets either, which no program can make it do, and the calls tell nothing
// of the program. How far it fell from record `from` to record `to` ("" when
// not by more than the records' whole seconds).
std::string guestbehind(const calltest::Record &from, const calltest::Record &to)
{
    if (from.compunit != 's' || from.cmosunit != 's' || to.compunit != 's' || to.cmosunit != 's') return "";
    double lost = (from.comp - from.cmos) - (to.comp - to.cmos);
    if (lost < 2.0) return "";
    char text[200];
    std::snprintf(text, sizeof text,
                  "FreeDOS's clock fell %.1f s behind QEMU's CMOS clock in %.0f s (load average %s): the machine was "
                  "too busy for QEMU, not judged",
                  lost, to.time - from.time, freedos::load().c_str());
    return text;
}

TEST_F(DosFreedos, SetThenCompareAsOnTheVirtualPc)
{
    // Before the set, from the boot (FreeDOS takes the CMOS clock's second)
    // to the first record; after it, from what the set left to the second
    // call's record.
    {
        std::vector<calltest::Record> first = calltest::records(s_->get("FIRST.DIF"));
        std::vector<calltest::Record> all = calltest::records(s_->get("KRONDAL.DIF"));
        std::string behind;
        if (!first.empty())
            behind = guestbehind({first[0].time - s_->seconds(), -kBehindBy, 's', -kBehindBy, 's'}, first[0]);
        if (behind.empty() && all.size() == 3) behind = guestbehind(all[1], all[2]);
        if (!behind.empty()) GTEST_SKIP() << behind;
    }

    // The first call sets both clocks and says so, as on the virtual PC's
    // FreeDOS, apart from the times and the modem's own texts.
    std::string dos = untext(s_->out("A"));
    EXPECT_EQ(s_->status("A"), 0) << dos;
    EXPECT_EQ(calltest::count(dos, "\n Computer clock set.\n CMOS clock set."), 1) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--", "-d"}, calltest::cfgfile(kNumber, "1ebnsa"), kFreeDos);
    EXPECT_EQ(loopless(timeless(dos)), loopless(timeless(vpc.r.out)));

    // Its comparison after the set finds the computer clock on the
    // service's time, to within half the set's tick, as the virtual PC's
    // does; QEMU's socket line adds a lateness of its own (17 ms allowed),
    // which still leaves a set a whole tick off outside the bound. The CMOS
    // clock is within its second.
    calltest::Comparison k = calltest::comparison(dos), kv = calltest::comparison(vpc.r.out);
    ASSERT_TRUE(k.found) << dos;
    ASSERT_TRUE(kv.found) << vpc.r.out;
    EXPECT_LE(std::abs(k.computer), calltest::kSetSlack + 0.017) << dos;
    EXPECT_LE(std::abs(kv.computer), calltest::kSetSlack) << vpc.r.out;
    ASSERT_TRUE(k.cmosfound) << dos;
    EXPECT_LE(std::abs(k.cmos), 1.0) << dos;
    std::printf("FreeDOS computer clock after the set: %.3f s (virtual PC %.3f s)\n", k.computer, kv.computer);

    // Its records, of one time: both clocks as they were before the set,
    // 30 s slow and up to two seconds more (QEMU's RTC starts at a whole
    // second, FreeDOS takes the RTC's whole second as it boots, and the
    // record reads the RTC to its whole second); then what the set left, as
    // the comparison found it.
    std::string first = s_->get("FIRST.DIF");
    std::vector<calltest::Record> r = calltest::records(first);
    ASSERT_EQ(r.size(), 2u) << first;
    EXPECT_EQ(r[0].time, r[1].time) << first;
    EXPECT_EQ(r[0].compunit, 's');
    EXPECT_LE(r[0].comp, -kBehindBy + calltest::kTick) << first;
    EXPECT_GE(r[0].comp, -kBehindBy - 2.5) << first;
    EXPECT_EQ(r[0].cmosunit, 's');
    EXPECT_LE(r[0].cmos, -kBehindBy) << first;
    EXPECT_GE(r[0].cmos, -kBehindBy - 2.5) << first;
    EXPECT_NEAR(r[1].comp, k.computer, 0.001) << first;
    EXPECT_NEAR(r[1].cmos, k.cmos, 0.001) << first;

    // The second call, without a set, finds the clocks still right.
    std::string second = untext(s_->out("B"));
    EXPECT_EQ(s_->status("B"), 0) << second;
    calltest::Comparison k2 = calltest::comparison(second);
    ASSERT_TRUE(k2.found) << second;
    EXPECT_NEAR(k2.computer, k.computer, 2 * calltest::kTick) << second;
    ASSERT_TRUE(k2.cmosfound) << second;
    EXPECT_LE(std::abs(k2.cmos), 1.0) << second;
    EXPECT_EQ(second.find("clock set."), std::string::npos) << second;
    // Its rates, from what the set left: the clocks have not drifted since,
    // to within the tick (and QEMU's own timing) or the CMOS clock's second
    // over the time between the records.
    std::vector<double> rate = calltest::rates(second);
    std::vector<calltest::Record> all = calltest::records(s_->get("KRONDAL.DIF"));
    ASSERT_EQ(rate.size(), 2u) << second;
    ASSERT_EQ(all.size(), 3u);
    double days = (all[2].time - all[1].time) / 86400.0;
    ASSERT_GT(days, 0.0);
    EXPECT_NEAR(rate[0], 0.0, 3 * calltest::kTick / days) << second;
    EXPECT_NEAR(rate[1], 0.0, 2.0 / days) << second;
    std::printf("FreeDOS rates after %.0f s: %.3f and %.3f s/day\n", days * 86400, rate[0], rate[1]);
}

// The modem busy, then a redial; KRONDAL.COM configured for a COM3 that
// QEMU's PC does not have names it.
const std::string kBusyCfg = calltest::cfgfile(kNumber, "1ebnsnr");
[[maybe_unused]] const bool kBusy = played::add("DosFreedos.BusyThenRedialAndAnAbsentPort", [](const fs::path &dir) {
    return boot(dir, {"--modem", "busy,connect:1200", "--calls", "1"},
                {{"KRONDAL.CFG", kBusyCfg}, {"PORT3.CFG", calltest::cfgfile(kNumber, "3ebnsn")}},
                [](freedos::Session &s) {
                    s.run(kProgram + ".COM -d", "A");
#ifndef KRONDALB
                    s.line("copy PORT3.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM", "B");
#endif
                },
                150);
});

TEST_F(DosFreedos, BusyThenRedialAndAnAbsentPort)
{
    std::string dos = untext(s_->out("A"));
    EXPECT_EQ(s_->status("A"), 0) << dos;
    EXPECT_EQ(calltest::count(dos, "\n Dialing again, 3 re-tries left."), 1) << dos;
    EXPECT_EQ(calltest::count(dos, "\n Computer clock set.\n CMOS clock set."), 1) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--modem", "busy,connect:1200", "--dial-time", "1", "--", "-d"}, kBusyCfg, kFreeDos);
    EXPECT_EQ(loopless(timeless(dos)), loopless(timeless(vpc.r.out)));
#ifndef KRONDALB
    std::string absent = untext(s_->out("B"));
    EXPECT_EQ(s_->status("B"), 2) << absent;
    EXPECT_TRUE(absent.ends_with("\n Port COM3 not present in configuration.")) << absent;
#endif
}

}  // namespace
