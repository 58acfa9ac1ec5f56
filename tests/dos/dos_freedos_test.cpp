// Whole calls of the DOS program on FreeDOS in QEMU, against dorpsim's
// modem and time service on COM1. FreeDOS starts its clock from the CMOS
// clock, 30 s behind the zone of the configuration, and here the sets take:
// the program must set both clocks, say so, and find them right after.
// The console output is the virtual PC's on its FreeDOS machine.
// tests/dos/dos_freedos_btest.cpp compiles this file again for KRONDALB.COM.
#include <algorithm>

#include "tests/support/dos_fixture.h"
#include "tests/support/freedos.h"
#include "tests/support/guestclock.h"

namespace {

using namespace dostest;

using freedos::boot;
using freedos::kNumber;
using DosFreedos = freedos::Played;
const std::vector<std::string> kFreeDos = {"--dos", "freedos"};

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
            behind = freedos::guestbehind({first[0].time - s_->seconds(), -kBehindBy, 's', -kBehindBy, 's'}, first[0],
                                          freedos::load());
        if (behind.empty() && all.size() == 3) behind = freedos::guestbehind(all[1], all[2], freedos::load());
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
