// Calls in DOSBox that the modem decides: COM1 on DOSBox's null-modem
// wire to dorpsim's modem, so that its outcomes are played to the DOS
// program as the virtual PC's modem plays them.
#include "tests/support/dos_fixture.h"

namespace {

using namespace dostest;

// dorpsim with these modem outcomes (and the options `modemopts`) on COM1
// of a DOSBox, the program configured by `cfg` and run as `command` (tag
// A), `more` the rest of the batch.
std::string modemcall(const fs::path &dir, const std::string &outcomes, const std::string &cfg, const std::string &command,
                      const std::function<void(dosbox::Session &)> &more = {},
                      const std::vector<std::string> &modemopts = {})
{
    if (!dosbox::unavailable({kProgram}).empty()) return "";
    dosbox::Session s(dir);
    s.install(kProgram);
    s.tz = kBehind;
    std::vector<std::string> args{"--modem", outcomes, "--dial-time", "1", "--calls", "1"};
    args.insert(args.end(), modemopts.begin(), modemopts.end());
    Dorpsim dorp(s.dir(), args);
    if (dorp.port().empty()) return "dorpsim gave no port: " + dorp.out();
    s.serial[0] = nullmodem(dorp.port());
    s.put("KRONDAL.CFG", cfg);
    s.run(command, "A");
    if (more) more(s);
    return s.start(std::chrono::seconds(120)) ? "" : "DOSBox did not end";
}

class DosModem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = dosbox::unavailable({kProgram});
        if (!why.empty()) GTEST_SKIP() << why;
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + std::string(".") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(played::problem(test), "");
        s_ = std::make_unique<dosbox::Session>(played::folder(test), false);
    }
    void TearDown() override
    {
        if (s_ && !HasFailure()) fs::remove_all(s_->dir());
    }
    std::unique_ptr<dosbox::Session> s_;
};

const std::string kBusyCfg = calltest::cfgfile("T5551234", "1ebnsnr");
[[maybe_unused]] const bool kBusy = played::add("DosModem.BusyThenRedialAsOnTheVirtualPc", [](const fs::path &dir) {
    return modemcall(dir, "busy,connect:1200", kBusyCfg, kProgram + ".COM -d");
});

TEST_F(DosModem, BusyThenRedialAsOnTheVirtualPc)
{
    std::string dos = untext(s_->out("A"));
    EXPECT_EQ(s_->status("A"), 0) << dos;
    EXPECT_EQ(calltest::count(dos, "\n Dialing again, 3 re-tries left."), 1) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--modem", "busy,connect:1200", "--dial-time", "1", "--", "-d"}, kBusyCfg);
    // The setting loop takes a pair more when the real service's second
    // is 58 or 59 as it starts (a pair never spans the minute), or a line
    // comes late; the virtual PC's call starts at its own instant.
    EXPECT_EQ(loopless(timeless(dos)), loopless(timeless(vpc.r.out)));
    EXPECT_NE(dos.find(" count=1 osec="), std::string::npos) << dos;
}

// A modem that follows the connect speed: its CONNECT 2400 still comes
// at the speed of the commands, then the program and the line move to
// 2400 (the TCP wire carries no speed, and dorpsim's modem sends each
// character at the speed of its moment, as the virtual PC's does). Only
// what is on its way as the program changes its speed differs: the
// virtual PC's UART garbles the end of the result line, which the wire
// delivers whole.
const std::string kSpeedCfg = calltest::cfgfile("T5551234", "1eBnsnn");
[[maybe_unused]] const bool kSpeed = played::add("DosModem.ConnectSpeedFollowedAsOnTheVirtualPc", [](const fs::path &dir) {
    return modemcall(dir, "connect:2400", kSpeedCfg, kProgram + ".COM -d", {}, {"--modem-follows-speed"});
});

TEST_F(DosModem, ConnectSpeedFollowedAsOnTheVirtualPc)
{
    std::string dos = loopless(timeless(untext(s_->out("A"))));
    EXPECT_EQ(s_->status("A"), 0) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(
        disk, {"--modem", "connect:2400", "--modem-follows-speed", "--dial-time", "1", "--", "-d"}, kSpeedCfg);
    std::string pc = loopless(timeless(vpc.r.out));
    const std::string changed = "\n modem answer= CONNECT\n at speed  2400 -- 2\n change speed from 1 to 2.\n";
    const std::string service = "\r\nVELM DORP time service\r\n";
    ASSERT_NE(dos.find(changed), std::string::npos) << dos;
    ASSERT_NE(dos.find(service), std::string::npos) << dos;
    ASSERT_NE(pc.find(service), std::string::npos) << pc;
    EXPECT_EQ(dos.substr(0, dos.find(changed) + changed.size()), pc.substr(0, pc.find(changed) + changed.size()));
    EXPECT_EQ(dos.substr(dos.find(service)), pc.substr(pc.find(service)));
    EXPECT_NE(dos.find("\n Hangup Completed."), std::string::npos) << dos;
}

// A modem that stays silent: the abnormal end, after what the virtual PC
// prints too, the soonest the program's own wait for a reply allows (a
// modem that answers the dial with a result the program does not know,
// as NO DIALTONE, ends the same way after its longer wait for the result).
// KRONDAL.COM configured for a COM3 that DOSBox does not have names it.
const std::string kSilentCfg = calltest::cfgfile("T5551234", "1ebnsn");
[[maybe_unused]] const bool kSilent =
    played::add("DosModem.SilentModemEndsAbnormallyAndAnAbsentPortIsNamed", [](const fs::path &dir) {
        return modemcall(dir, "silent", kSilentCfg, kProgram + ".COM", [](dosbox::Session &s) {
#ifndef KRONDALB
            s.put("COM3.CFG", calltest::cfgfile("T5551234", "3ebnsn"));
            s.line("copy COM3.CFG KRONDAL.CFG");
            s.run(kProgram + ".COM", "B");
#else
            (void)s;
#endif
        });
    });

TEST_F(DosModem, SilentModemEndsAbnormallyAndAnAbsentPortIsNamed)
{
    std::string dos = untext(s_->out("A"));
    EXPECT_EQ(s_->status("A"), 3) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--modem", "silent", "--dial-time", "1"}, kSilentCfg);
    EXPECT_EQ(vpc.r.status, 3);
    EXPECT_NE(vpc.r.out.find("\n No response from modem. "), std::string::npos) << vpc.r.out;
    EXPECT_EQ(dos, vpc.r.out);
#ifndef KRONDALB
    std::string absent = untext(s_->out("B"));
    EXPECT_EQ(s_->status("B"), 2) << absent;
    EXPECT_EQ(absent.substr(absent.size() - std::min<std::size_t>(absent.size(), 41)),
              "\n Port COM3 not present in configuration.");
#endif
}

}  // namespace
