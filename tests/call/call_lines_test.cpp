// Whole calls that differ in the service's lines: a time-out in the
// header, lines out of sequence, the pulse loop, a missing printer port
// and a missing COM port. tests/call/call_lines_btest.cpp compiles this file
// again for krondalb.
#include <regex>

#include "tests/support/call_fixture.h"

namespace {

using namespace calltest;

// The header takes the greeting (up to its ">") and time-code lines 1 to
// 11; the clock-setting loop starts at line 12.
constexpr int kFirstLoopLine = 12;

std::string fault(const char *kind, int line) { return std::string(kind) + ":" + std::to_string(line); }

TEST(CallLines, TimeOutAtTheFifthHeaderLine)
{
    // Lines 1 to 3 follow the greeting; from line 4 on the service is silent.
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "-d" : "no -d");
        std::vector<std::string> opts{"--service-fault", "silent:4"};
        if (debug) opts.insert(opts.end(), {"--", "-d"});
        Call c = run(opts, cfgfile("T555", "1ehnsnn"));
        const std::string &out = c.r.out;
        EXPECT_EQ(c.r.status, 1);
        ASSERT_EQ(c.echoes().size(), 4u) << c.echoes();
        EXPECT_EQ(c.echoes()[0], '>');
        EXPECT_EQ(count(out, "UTC(VELM)"), 3) << out;
        EXPECT_EQ(count(out, "<OTM>"), 1);
        EXPECT_EQ(out.find("\n Computer"), std::string::npos);
        EXPECT_EQ(count(out, "\n time out in main loop."), debug ? 1 : 0);
        EXPECT_TRUE(c.sent.ends_with(kHangup)) << c.sent;
    }
}

TEST(CallLines, LinesThatNeverPassTheSequenceCheck)
{
    // Every other line missing: each pair is two seconds apart.
    std::vector<std::string> opts{"--session", "40"};
    for (int n = kFirstLoopLine; n < 60; n += 2) opts.insert(opts.end(), {"--service-fault", fault("skip", n)});
    opts.insert(opts.end(), {"--", "-d"});
    Call c = run(opts, cfgfile("T555", "1ehnsnn"));
    const std::string &out = c.r.out;
    EXPECT_EQ(c.r.status, 1);
    EXPECT_GE(count(out, "\n sequence error\n first line="), 5) << out;
    EXPECT_EQ(out.find("clock set."), std::string::npos);
    EXPECT_EQ(out.find("\n Computer time="), std::string::npos);
    EXPECT_EQ(count(out, "\n time out after parset."), 1);
    EXPECT_TRUE(c.sent.ends_with(kHangup));
}

TEST(CallLines, SkippedLineThenClockSetFromALaterPair)
{
    Call c = run({"--service-fault", fault("skip", kFirstLoopLine + 1)}, cfgfile("T555", "1ehnsnn"));
    const std::string &out = c.r.out;
    EXPECT_EQ(c.r.status, 0);
    static const std::regex re("\n sequence error\n first line=(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:   \\d\\d), "
                               "sec=(\\d+)\nsecond line=(\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:   \\d\\d), sec=(\\d+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, re)) << out;
    EXPECT_EQ(count(out, "\n sequence error"), 1);
    EXPECT_EQ(m[1], m[3]);
    // Expected one second on, received two.
    EXPECT_EQ(std::stoi(m[4]), std::stoi(m[2]) + 1);
    // The held line, the one after the gap, then a new pair.
    EXPECT_EQ(c.echoes().size(), 1u + 11 + 4 + 1) << c.echoes();
    EXPECT_LT(out.find("\n sequence error"), out.find("\n Computer clock set."));
    expectset(c, 1200);
}

TEST(CallLines, PulseLoopUntilTheServiceStops)
{
    // Among the lines of the loop, one of 300 characters without a marker
    // and one with bit 7 set on every byte.
    Call c = run({"--service-fault", "long:25", "--service-fault", "bit7:27"}, cfgfile("T555", "1ehysnn"));
    const std::string &out = c.r.out;
    EXPECT_EQ(c.r.status, 0);
    expectset(c, 1200);
    std::string echoes = c.echoes();
    // One pulse for every line read, in every phase, after the one of the
    // printer-port test.
    EXPECT_EQ(c.pulses, 1 + static_cast<int>(echoes.size())) << echoes;
    // The service hung up after its session of 75 s: about a minute of lines.
    EXPECT_GT(c.pulses, 60);
    EXPECT_LT(c.pulses, 80);
    // The long line ends at its 280th character, which is echoed: an "R"
    // of the service's 0-9A-Z pattern. Every other echo is a marker.
    EXPECT_EQ(count(echoes, "R"), 1) << echoes;
    EXPECT_EQ(echoes.find_first_not_of("*#R", 1), std::string::npos) << echoes;
    // The loop prints every line after the comparison.
    std::size_t after = out.find("\n\nCompare time of CMOS");
    ASSERT_NE(after, std::string::npos);
    EXPECT_GT(count(out.substr(after), "UTC(VELM)"), 45);
    EXPECT_TRUE(c.sent.ends_with(kHangup));
}

TEST(CallLines, PrinterPortThatFailsItsTest)
{
    struct Case {
        const char *lpt;
        std::string says;
        int pulses;  // D0 raised by the test itself
    };
    const Case cases[] = {
        {"absent", "\n printer-port not installed in system.\n pulsing selection disabled.", 0},
        {"dead", "\n printer-port does not respond to pulse.\n pulsing selection will be disabled.", 1},
    };
    for (const Case &p : cases) {
        SCOPED_TRACE(p.lpt);
        Call c = run({"--lpt", p.lpt}, cfgfile("T555", "1ehysnn"));
        EXPECT_EQ(c.r.status, 0);
        EXPECT_TRUE(c.r.out.starts_with(kBanner + p.says + "\n modem answer= CONNECT\n")) << c.r.out;
        EXPECT_EQ(c.pulses, p.pulses);
        // No pulse loop: the call ends after the comparison.
        EXPECT_EQ(c.echoes().size(), 15u);
        expectset(c, 1200);
    }
}

// One serial card, at COM2's address: POST lists it as COM1, so the call
// goes through COM1 and COM2 is not there.
TEST(CallLines, SerialCardAtCom2Alone)
{
    Call one = run({"--ports", "2f8"}, cfgfile("T555", "1ehnsnn"));
    EXPECT_EQ(one.r.status, 0);
    EXPECT_TRUE(one.r.out.starts_with(kBanner + "\n modem answer= CONNECT\n")) << one.r.out;
    expectset(one, 1200);
    EXPECT_TRUE(one.sent.starts_with("ATZ\r")) << one.sent;  // on the UART at 0x2F8

    Call two = run({"--ports", "2f8"}, cfgfile("T555", "2ehnsnn"));
    EXPECT_EQ(two.sent, "");
    // The BIOS data area lists no COM2: both builds say so, before any
    // register is written. krondalb's BIOS would answer for it as if a
    // character were always there, and the program would wait for ever.
    EXPECT_EQ(two.r.status, 2);
    EXPECT_FALSE(two.r.aborted);
    EXPECT_EQ(two.r.out, kBanner + "\n Port COM2 not present in configuration.");
}

TEST(CallLines, ComPortNotFitted)
{
    Call c = run({"--ports", "1"}, cfgfile("T555", "2ehnsnn"));
    EXPECT_EQ(c.r.status, 2);
    EXPECT_FALSE(c.r.aborted);
    EXPECT_EQ(c.r.out, kBanner + "\n Port COM2 not present in configuration.");
    EXPECT_EQ(c.sent, "");
}

#ifndef KRONDALB
// A configured address where no card answers reads 0xFF, as an ISA bus
// gives it: no UART, so no port.
TEST(CallLines, NoUartAtTheConfiguredAddress)
{
    Call c = run({"--ports", "3f8"}, cfgfile("T555", "hehnsnn", "m", "1 1\r\n2f8"));
    EXPECT_EQ(c.r.status, 2);
    EXPECT_FALSE(c.r.aborted);
    EXPECT_EQ(c.r.out, kBanner + "\n Port COM0 not present in configuration.");
}
#endif

}  // namespace
