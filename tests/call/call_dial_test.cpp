// Whole calls that differ in the dialling: by hand, busy with redials,
// the failed results, the connect speed, and modems that stay silent or
// never give a call result.
// tests/call/call_dial_btest.cpp compiles this file again for krondalb.
#include "tests/support/call_fixture.h"

namespace {

using namespace calltest;

const std::string kDial = "ATZ\rAT E1 M1 Q0 V1 X4\rATDT555\r";
// Seconds that cominit waits for the modem: krondal only. The last
// character the program sends: the BIOS waits until it has gone, the UART
// is still sending it as the program ends.
#ifdef KRONDALB
const double kInit = 0;
const std::string kLast = "\r";
#else
const double kInit = 3;
const std::string kLast = "";
#endif

const std::string kAsk = "\n Try again?\n Please respond with y or n followed by <return>\n Ans=    ";

std::string repeat(const std::string &s, int n)
{
    std::string all;
    for (int i = 0; i < n; i++) all += s;
    return all;
}

TEST(CallDial, DialledByHand)
{
    // Answered y: the service is on the line already; at the end only the
    // "%" goes out, and the service stops on it.
    Call y = run({"--modem", "manual"}, cfgfile("m", "1ehnsnn"), "y\n");
    EXPECT_EQ(y.r.status, 0);
    EXPECT_TRUE(y.r.out.starts_with(kBanner + "\n Ready for manual dialing. Please dial now. \n enter"
                                              " y <return> if connected, n <return> otherwise\n"))
        << y.r.out;
    expectset(y, 1200);
    EXPECT_EQ(y.sent.find("AT"), std::string::npos) << y.sent;
    EXPECT_EQ(y.sent.find('+'), std::string::npos) << y.sent;
    EXPECT_TRUE(y.sent.ends_with("#%") || y.sent.ends_with("*%")) << y.sent;
    EXPECT_EQ(y.echoes().size() + 1, y.sent.size());
    EXPECT_TRUE(y.heard.ends_with("%"));
    EXPECT_FALSE(y.serviceup);

    // Answered n: nothing read, nothing sent, no hang-up.
    Call n = run({"--modem", "manual"}, cfgfile("m", "1ehnsnn"), "n\n");
    EXPECT_EQ(n.r.status, 0);
    EXPECT_EQ(n.sent, "");
    EXPECT_EQ(n.r.out.find("\n Computer"), std::string::npos);
}

TEST(CallDial, BusyWithRetriesLeftThenGivesUp)
{
    // "r": up to three redials, four attempts.
    Call c = run({"--modem", "busy"}, cfgfile("T555", "1ehnsnr"));
    EXPECT_EQ(c.r.status, 0);
    EXPECT_FALSE(c.r.aborted);
    EXPECT_EQ(c.attempts, 4);
    EXPECT_EQ(c.sent, repeat(kDial, 4));
    EXPECT_EQ(c.r.out, kBanner +
                           "\n modem answer= BUSY\n\n Dialing again, 3 re-tries left."
                           "\n modem answer= BUSY\n\n Dialing again, 2 re-tries left."
                           "\n modem answer= BUSY\n\n Dialing again, 1 re-tries left."
                           "\n modem answer= BUSY\n");
}

TEST(CallDial, BusyThenConnectsOnARedial)
{
    Call c = run({"--modem", "busy,no-answer,connect:1200"}, cfgfile("T555", "1ehnsnr"));
    EXPECT_EQ(c.r.status, 0);
    EXPECT_EQ(c.attempts, 3);
    EXPECT_TRUE(c.r.out.starts_with(kBanner +
                                    "\n modem answer= BUSY\n\n Dialing again, 3 re-tries left."
                                    "\n modem answer= NO ANSWER\n\n Dialing again, 2 re-tries left."
                                    "\n modem answer= CONNECT\n"))
        << c.r.out;
    expectset(c, 1200);
    EXPECT_TRUE(c.sent.starts_with(repeat(kDial, 3)));
    EXPECT_TRUE(c.sent.ends_with(kHangup));
}

TEST(CallDial, AskBeforeEachRedial)
{
    // y: dial again; then n: the program ends, with status 0, no hang-up.
    Call c = run({"--modem", "no-carrier"}, cfgfile("T555", "1ehnsnm"), "y\nn\n");
    EXPECT_EQ(c.r.status, 0);
    EXPECT_FALSE(c.r.aborted);
    EXPECT_EQ(c.attempts, 2);
    EXPECT_EQ(c.sent, repeat(kDial, 2));
    EXPECT_EQ(c.r.out, kBanner + repeat("\n modem answer= NO CARRIER\n" + kAsk, 2));
}

struct Failed {
    const char *outcome;
    const char *shown;
};

TEST(CallDial, FailedCallResultsEndWithoutHangup)
{
    const Failed cases[] = {
        {"no-carrier", "NO CARRIER"}, {"error", "ER"}, {"no-answer", "NO ANSWER"}, {"busy", "BUSY"}};
    for (const Failed &f : cases) {
        SCOPED_TRACE(f.outcome);
        Call c = run({"--modem", f.outcome}, cfgfile("T555", "1ehnsnn"));
        EXPECT_EQ(c.r.status, 0);
        EXPECT_EQ(c.r.out, kBanner + "\n modem answer= " + f.shown + "\n");
        EXPECT_EQ(c.sent, kDial);
    }
}

struct Speed {
    const char *outcome;
    std::vector<std::string> more;  // further runner options
    std::string shown;              // what follows the answer
};

TEST(CallDial, FollowsTheConnectSpeed)
{
    const Speed cases[] = {
#ifdef KRONDALB
        // The BIOS goes no faster than 1200 for codes 5 and 6: the modem
        // must keep its port at the speed of the commands.
        {"connect:14400", {}, " at speed  14400 -- 5\n change speed from 1 to 5."},
#else
        {"connect:14400", {"--modem-follows-speed"}, " at speed  14400 -- 5\n change speed from 1 to 5."},
#endif
        {"connect:2400", {"--modem-follows-speed"}, " at speed  2400 -- 2\n change speed from 1 to 2."},
        {"connect:1200", {"--modem-follows-speed"}, " at speed  1200 -- 1"},
        // Lines two seconds apart: the sequence check expects them so.
        {"connect:300", {"--modem-follows-speed"}, " at speed  300 -- 0\n change speed from 1 to 0."},
        // No speed: the read stops at the CR, the code is -1, no change.
        {"connect:none", {}, " at speed \r0 -- -1"},
    };
    for (const Speed &s : cases) {
        SCOPED_TRACE(s.outcome);
        std::vector<std::string> opts{"--modem", s.outcome};
        opts.insert(opts.end(), s.more.begin(), s.more.end());
        Call c = run(opts, cfgfile("T555", "1eBnsnn"));
        EXPECT_EQ(c.r.status, 0);
        EXPECT_TRUE(c.r.out.starts_with(kBanner + "\n modem answer= CONNECT\n" + s.shown + "\n "))
            << c.r.out;
        // The lines then come through at the new speed: the clocks are set,
        // and the hang-up goes out whole.
        expectset(c, 1200);
        EXPECT_TRUE(c.sent.ends_with(kHangup)) << c.r.out;
    }
}

TEST(CallDial, ModemThatDoesNotEchoStillConnects)
{
    // The read for the echo of the dial command ends at the CR before the
    // call result, which the next read takes.
    Call c = run({"--modem", "no-echo"}, cfgfile("T555", "1ehnsnn"));
    EXPECT_EQ(c.r.status, 0);
    EXPECT_TRUE(c.r.out.starts_with(kBanner + "\n modem answer= CONNECT\n")) << c.r.out;
    expectset(c, 1200);
}

TEST(CallDial, ModemThatNeverShowsDsr)
{
    Call c = run({"--dsr-delay", "never"}, cfgfile("T555", "1ehnsnn"));
    const std::string warn = "\nWarning!  modem does not show data set ready (DSR).";
#ifdef KRONDALB
    // The BIOS sends nothing to a modem without DSR and takes nothing from
    // it: the reset is not sent (its time-out says so) and its reply never
    // comes, as on a real PC.
    EXPECT_EQ(c.r.status, 3);
    EXPECT_EQ(c.r.out, kBanner + warn + "\n Write failed. Modem not ready.\n No response from modem. -1"
                                        "\n\n ATZ sent and OK expected.");
    EXPECT_EQ(c.r.err, kAbort);
    EXPECT_EQ(c.sent, "");
    EXPECT_EQ(c.attempts, 0);
#else
    // The registers do not care for DSR: after the warning the call is made.
    EXPECT_EQ(c.r.status, 0);
    EXPECT_TRUE(c.r.out.starts_with(kBanner + warn + "\n modem answer= CONNECT\n")) << c.r.out;
    expectset(c, 1200);
#endif
}

TEST(CallDial, ModemWithHardwareFlowControl)
{
    Call c = run({"--rts-cts"}, cfgfile("T555", "1ehnsnn"));
#ifdef KRONDALB
    // The BIOS drops RTS to receive: the modem stops after the first
    // characters of its echo of the reset, and the OK never comes.
    EXPECT_EQ(c.r.status, 3);
    EXPECT_EQ(c.r.out, kBanner + "\n No response from modem. -1\n\n ATZ sent and OK expected.");
    EXPECT_EQ(c.sent, "ATZ\r");
#else
    // The port keeps RTS raised: the modem's flow control never holds.
    EXPECT_EQ(c.r.status, 0);
    expectset(c, 1200);
    EXPECT_TRUE(c.sent.ends_with("%+++ATH0\rATZ\r")) << c.sent;
#endif
}

struct Silent {
    const char *name;
    const char *outcome;
    const char *opts;     // line 2 of krondal.cfg
    std::string out;      // all the console shows
    std::string sent;
    double minseconds, maxseconds;
    std::vector<std::string> more{};  // further runner options
};

TEST(CallDial, SilentModemsEndTheProgramAbnormally)
{
    const std::string minus5 = "\n No response from modem. -5\n\n Command to dial sent, call status expected.";
    const double drop = 1.0;  // DTR dropped for a second before the end
    const Silent cases[] = {
        {"never answers", "silent", "1ehnsnn",
         kBanner + "\n No response from modem. -1\n\n ATZ sent and OK expected.", "ATZ\r", kInit + 10.9,
         kInit + 11.1 + drop},
        // echo 0: each missing reply costs its 11 s, then the dialling goes
        // on; the call result is still required.
        {"silent, echo off", "silent", "1bhnsnn", kBanner + minus5, kDial, kInit + 4 * 10.9 + 1.8 + 49.3,
         kInit + 4 * 11 + 2 + 49.5 + drop},
        // The read stops at the T of DIALTONE and the rest never ends a read.
        {"no dial tone", "no-dialtone", "1ehnsnn", kBanner + minus5, kDial, kInit + 2 + 49.3,
         kInit + 4 + 8 + 50 + drop},
        // Text that never holds a call result, before silence could end a
        // read: the whole wait, about 2 minutes from the dial, ends it.
        {"rings on without a result", "chatter", "1ehnsnn", kBanner + minus5, kDial, kInit + 2 + 119.5,
         kInit + 4 + 120.5 + drop},
        // Each reply before it is a read of 280 characters of that text. The
        // line keeps its carrier when DTR drops: the escape and the hang-up
        // commands follow, a second later.
        {"the service's text straight on the line", "manual", "1ehnsnn", kBanner + minus5,
         kDial + "+++ATH0\rATZ" + kLast, kInit + 2 + 119.5, kInit + 20 + 120.5 + drop + 5, {"--session", "600"}},
    };
    for (const Silent &s : cases) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> opts{"--modem", s.outcome};
        opts.insert(opts.end(), s.more.begin(), s.more.end());
        Call c = run(opts, cfgfile("T555", s.opts));
        EXPECT_EQ(c.r.status, 3);
        EXPECT_TRUE(c.r.aborted);
        EXPECT_EQ(c.r.out, s.out);
        EXPECT_EQ(c.r.err, kAbort);
        EXPECT_EQ(c.sent, s.sent);
        EXPECT_GT(c.seconds, s.minseconds);
        EXPECT_LT(c.seconds, s.maxseconds);
    }
}

}  // namespace
