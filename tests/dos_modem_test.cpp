// Calls in DOSBox that the modem decides: COM1 on DOSBox's null-modem
// wire to dorpsim's modem, so that its outcomes are played to the DOS
// program as the virtual PC's modem plays them.
#include "dos_fixture.h"

namespace {

using namespace dostest;

class DosModem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = dosbox::unavailable({kProgram});
        if (!why.empty()) GTEST_SKIP() << why;
        s_ = std::make_unique<dosbox::Session>(testdir());
        s_->install(kProgram);
        s_->tz = kBehind;
    }
    void TearDown() override
    {
        if (s_ && !HasFailure()) fs::remove_all(s_->dir());
    }
    // dorpsim with these modem outcomes on COM1.
    void modem(const std::string &outcomes)
    {
        dorp_ = std::make_unique<Dorpsim>(s_->dir(), std::vector<std::string>{"--modem", outcomes, "--dial-time", "2", "--calls", "1"});
        ASSERT_FALSE(dorp_->port().empty()) << dorp_->out();
        s_->serial[0] = nullmodem(dorp_->port());
    }
    std::unique_ptr<dosbox::Session> s_;
    std::unique_ptr<Dorpsim> dorp_;
};

TEST_F(DosModem, BusyThenRedialAsOnTheVirtualPc)
{
    modem("busy,connect:1200");
    std::string cfg = calltest::cfgfile("T5551234", "1ebnsnr");
    s_->put("KRONDAL.CFG", cfg);
    s_->run(kProgram + ".COM -d", "A");
    ASSERT_TRUE(s_->start(std::chrono::seconds(120))) << "DOSBox did not end";
    std::string dos = untext(s_->out("A"));
    EXPECT_EQ(s_->status("A"), 0) << dos;
    EXPECT_EQ(calltest::count(dos, "\n Dialing again, 3 re-tries left."), 1) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--modem", "busy,connect:1200", "--dial-time", "2", "--", "-d"}, cfg);
    // The setting loop takes a pair more when the real service's second
    // is 58 or 59 as it starts (a pair never spans the minute), or a line
    // comes late; the virtual PC's call starts at its own instant.
    EXPECT_EQ(loopless(timeless(dos)), loopless(timeless(vpc.r.out)));
    EXPECT_NE(dos.find(" count=1 osec="), std::string::npos) << dos;
}

// No dial tone: the abnormal end, after what the virtual PC prints too.
// KRONDAL.COM configured for a COM3 that DOSBox does not have names it.
TEST_F(DosModem, NoDialToneEndsAbnormallyAndAnAbsentPortIsNamed)
{
    modem("no-dialtone");
    std::string cfg = calltest::cfgfile("T5551234", "1ebnsn");
    s_->put("KRONDAL.CFG", cfg);
    s_->run(kProgram + ".COM", "A");
#ifndef KRONDALB
    s_->put("COM3.CFG", calltest::cfgfile("T5551234", "3ebnsn"));
    s_->line("copy COM3.CFG KRONDAL.CFG");
    s_->run(kProgram + ".COM", "B");
#endif
    ASSERT_TRUE(s_->start(std::chrono::seconds(120))) << "DOSBox did not end";
    std::string dos = untext(s_->out("A"));
    EXPECT_EQ(s_->status("A"), 3) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--modem", "no-dialtone", "--dial-time", "2"}, cfg);
    EXPECT_EQ(vpc.r.status, 3);
    EXPECT_EQ(dos, vpc.r.out);
#ifndef KRONDALB
    std::string absent = untext(s_->out("B"));
    EXPECT_EQ(s_->status("B"), 2) << absent;
    EXPECT_EQ(absent.substr(absent.size() - std::min<std::size_t>(absent.size(), 41)),
              "\n Port COM3 not present in configuration.");
#endif
}

}  // namespace
