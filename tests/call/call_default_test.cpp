// Whole calls with the usual settings: the default configuration, the
// accuracy of the clocks afterwards over line delays and speeds, setclk 0,
// the difference file across two calls, and the command line with the
// configuration echo. tests/call/call_default_btest.cpp compiles this file
// again for krondalb.
#include <cmath>
#include <cstdio>

#include "tests/support/call_fixture.h"
#include "config/config.h"

namespace {

using namespace calltest;

#ifdef KRONDALB
const std::string kIo = "\n i/o via calls to BIOS routines.";
std::string hexline(const char *) { return ""; }
#else
const std::string kIo = "\n i/o via direct operations on port.";
std::string hexline(const char *adr) { return std::string("\n hex. address of port=") + adr; }
#endif

const std::string kDial = std::string("ATZ\rAT E1 M1 Q0 V1 X4\r") + cfgbuiltin.telnum;
const std::string kManual =
    "\n Ready for manual dialing. Please dial now. \n enter y <return> if connected, n <return> otherwise\n";

TEST(CallDefault, DefaultConfiguration)
{
    Call c = run({"--clock-offset", "180", "--cmos-offset", "-42"});
    const std::string &out = c.r.out;
    EXPECT_EQ(c.r.status, 0);
    EXPECT_FALSE(c.r.aborted);
    EXPECT_EQ(c.r.err, "");
    EXPECT_TRUE(out.starts_with(kBanner + kNoConfig + "\n modem answer= CONNECT\n")) << out;
    EXPECT_TRUE(c.sent.starts_with(kDial)) << c.sent;
    EXPECT_TRUE(c.sent.ends_with(kHangup)) << c.sent;

    // Twelve header lines: the greeting cut at its ">", then eleven
    // time-code lines; then two lines in sequence and the one compared.
    std::string echoes = c.echoes();
    EXPECT_EQ(echoes.size(), 15u) << echoes;
    EXPECT_EQ(echoes[0], '>');
    EXPECT_EQ(echoes.find_first_not_of("*#", 1), std::string::npos) << echoes;
    std::size_t from = out.find("\n modem answer=");
    std::size_t to = out.find("\n Computer clock set.");
    ASSERT_NE(to, std::string::npos) << out;
    std::string header = out.substr(from, to - from);
    EXPECT_EQ(count(header, ">"), 1);
    EXPECT_EQ(count(header, "*") + count(header, "#"), 11) << header;
    EXPECT_EQ(count(header, "UTC(VELM)"), 11);

    expectset(c, 1200);
    // The service heard every marker back, then the "%" that ended it.
    EXPECT_NE(c.heard.find(echoes.substr(1)), std::string::npos);
    EXPECT_TRUE(c.heard.ends_with("%")) << c.heard;
    EXPECT_FALSE(c.serviceup);
    EXPECT_GT(c.seconds, 30);
    EXPECT_LT(c.seconds, 60);
}

struct Link {
    char speedchar;  // line 2, position 3
    int baud;
    const char *portcost;  // ns
    const char *bioscost;
};

TEST(CallDefault, ClocksAfterACallOverDelaysAndSpeeds)
{
    // At 300 bit/s a character lasts longer than the 20000 status polls
    // that a write counts at 0.1 us a port access (krondal) or 1 us a BIOS
    // call (krondalb), as on a fast PC: the write waits all the same.
    const Link links[] = {{'a', 300, "100", "1000"}, {'h', 1200, "1000", "5000"}, {'e', 9600, "1000", "5000"}};
    std::printf("  delay ms  bit/s   advance ms   DOS - true s   CMOS - true s   printed s\n");
    for (int delay : {0, 50, 200}) {
        for (const Link &l : links) {
            SCOPED_TRACE(std::to_string(delay) + " ms, " + std::to_string(l.baud) + " bit/s");
            std::string opts = std::string("1e") + l.speedchar + "nsnn";
            Call c = run({"--modem", "connect:" + std::to_string(l.baud), "--line-delay", std::to_string(delay),
                          "--clock-offset", "-1000.3", "--cmos-offset", "77.6", "--port-cost", l.portcost, "--bios-cost", l.bioscost},
                         cfgfile("T555", opts));
            EXPECT_EQ(c.r.status, 0);
            expectset(c, l.baud);
            EXPECT_TRUE(c.sent.ends_with(kHangup)) << c.r.out;
            // The service measured the delay: the marker leaves that much
            // early, plus one character through the modem.
            EXPECT_NEAR(c.advancems, delay + 10000.0 / l.baud, 0.5);
            std::printf("  %8d  %5d   %10.1f   %12.4f   %13.4f   %9.3f\n", delay, l.baud, c.advancems, c.dos,
                        c.cmos, comparison(c.r.out).computer);
        }
    }
}

TEST(CallDefault, ClockNotSet)
{
    Call c = run({"--clock-offset", "180"}, cfgfile("T555", "1ehndnn"));
    const std::string &out = c.r.out;
    EXPECT_EQ(c.r.status, 0);
    EXPECT_TRUE(out.starts_with(kBanner + "\n Computer clock will not be set.\n modem answer= CONNECT\n")) << out;
    EXPECT_EQ(out.find("clock set."), std::string::npos);
    // The first line after the header goes to the comparison.
    EXPECT_EQ(c.echoes().size(), 13u) << c.echoes();
    EXPECT_NEAR(c.dos, 180.0, 1e-3);
    Comparison k = comparison(out);
    ASSERT_TRUE(k.found) << out;
    EXPECT_NEAR(k.computer, 180.0, 2 * kTick);
    EXPECT_NEAR(k.ticks, 180.0 * 18.2, 2);
    EXPECT_TRUE(c.sent.ends_with(kHangup));
}

// DOS and the BIOS accept the sets and ignore them, as DOSBox does: the
// messages say which clock did not take it, and the comparison shows that
// clock as far off as before.
TEST(CallDefault, SetsThatDoNotTake)
{
    struct Case {
        const char *ignored;
        std::string messages;
        double dos, cmos;  // each clock minus true local time at the end (0: set)
    } const cases[] = {
        {"dos", "\n Computer clock could not be set.\n CMOS clock set.", -30.5, 0},
        {"cmos", "\n Computer clock set.\n CMOS clock could not be set.", 0.0, -40},
        {"dos,cmos", "\n Computer clock could not be set.\n CMOS clock could not be set.", -30.5, -40},
    };
    for (const Case &e : cases) {
        SCOPED_TRACE(e.ignored);
        Call c = run({"--ignore-sets", e.ignored, "--clock-offset", "-30.5", "--cmos-offset", "-40.2"},
                     cfgfile("T555", "1ehnsnn"));
        const std::string &out = c.r.out;
        EXPECT_EQ(c.r.status, 0);
        EXPECT_EQ(count(out, e.messages), 1) << out;
        EXPECT_NEAR(c.dos, e.dos, e.dos == 0.0 ? kSetSlack : kTick + 0.001);
        EXPECT_NEAR(c.cmos, e.cmos, 1.0);
        Comparison k = comparison(out);
        ASSERT_TRUE(k.found) << out;
        EXPECT_NEAR(k.computer, c.dos, 2 * kTick);
        ASSERT_TRUE(k.cmosfound) << out;
        EXPECT_NEAR(k.cmos, c.cmos, 1.0 + 1e-6);
        EXPECT_TRUE(c.sent.ends_with(kHangup));
    }
}

// A set that took on no clock leaves nothing new to record: one record,
// the one before it. A set that took on one clock adds what it left.
TEST(CallDefault, SetsThatDoNotTakeWriteNoSecondRecord)
{
    const struct {
        const char *ignored;
        std::size_t records;
    } cases[] = {{"dos,cmos", 1}, {"dos", 2}, {"cmos", 2}};
    for (const auto &e : cases) {
        SCOPED_TRACE(e.ignored);
        diftest::Disk disk;
        Call c = run(disk, {"--ignore-sets", e.ignored, "--clock-offset", "-30.5", "--cmos-offset", "-40.2"},
                     cfgfile("T555", "1ehnsan"));
        EXPECT_EQ(c.r.status, 0);
        std::string file = disk.get("krondal.dif");
        EXPECT_EQ(records(file).size(), e.records) << file;
    }
}

// A CMOS clock that ignores the set while it reads near the second set:
// only the second set itself, or the next one after its second has turned,
// shows a set that took; a clock that only ran on from where it stood was
// not set. One that stood within the second set cannot be told from a set
// that took. The same clocks, when the set takes, are set.
TEST(CallDefault, CmosClockNearTheSecondThatIgnoresTheSet)
{
    const struct {
        const char *offset;  // CMOS clock minus true local time
        bool looksset;       // ignoring the set, it still reads the second set
    } cases[] = {{"1.9", false}, {"1.5", false}, {"1.1", false}, {"-0.5", false}, {"-0.99", false}, {"0.3", true}};
    for (const auto &e : cases) {
        for (bool ignores : {true, false}) {
            SCOPED_TRACE(std::string(e.offset) + (ignores ? ", ignores sets" : ", takes sets"));
            std::vector<std::string> args = {"--cmos-offset", e.offset};
            if (ignores) args.insert(args.end(), {"--ignore-sets", "cmos"});
            Call c = run(args, cfgfile("T555", "1ehnsnn"));
            const std::string &out = c.r.out;
            EXPECT_EQ(c.r.status, 0);
            bool set = !ignores || e.looksset;
            EXPECT_EQ(count(out, set ? "\n CMOS clock set." : "\n CMOS clock could not be set."), 1) << out;
            if (!ignores) {
                EXPECT_LT(std::abs(c.cmos), 1.0 + 1e-6);
            }
        }
    }
}

// DOSes differ in what a date set does to the time: IBM's leaves it,
// FreeDOS reloads it from the CMOS clock's whole second, losing the
// hundredths the time set gave. Whichever, the call ends with the DOS
// clock holding the time set and says so; with atflag 0 FreeDOS's own
// write-through sets the CMOS clock.
TEST(CallDefault, EveryDosHoldsTheTimeSet)
{
    struct Case {
        const char *dos;
        const char *flags;
    } const cases[] = {{"3.2", "1 1"}, {"6.22", "1 1"}, {"freedos", "1 1"}, {"freedos", "1 0"}};
    for (const Case &e : cases) {
        SCOPED_TRACE(std::string(e.dos) + ", flags " + e.flags);
        Call c = run({"--dos", e.dos, "--clock-offset", "-30.5", "--cmos-offset", "-30.2"},
                     cfgfile("T555", "1ehnsnn", "m", e.flags));
        EXPECT_EQ(c.r.status, 0);
        if (e.flags[2] == '1') {
            expectset(c, 1200);
            continue;
        }
        EXPECT_EQ(count(c.r.out, "\n Computer clock set.\n"), 1) << c.r.out;
        EXPECT_NEAR(c.dos, 0.0, kSetSlack);
        EXPECT_NEAR(c.cmos, 0.0, 1.0 + 1e-6);
        Comparison k = comparison(c.r.out);
        ASSERT_TRUE(k.found) << c.r.out;
        EXPECT_NEAR(k.computer, c.dos, 2 * kTick);
    }
}

// Local midnight falls during the call, while the program polls the tick
// count: DOS's date must still advance. Comparing only, midnight passes in
// the header and the comparison sees the clock as far off as it is; with
// the clock set, midnight passes in the pulse loop after the set.
TEST(CallDefault, AcrossMidnightTheDosDateAdvances)
{
    struct Case {
        const char *what;
        const char *utc;   // local (MST) 23:59:45 and 23:59:00
        const char *opts;
        double dos;        // DOS clock minus true local time at the end (0: set)
    } const cases[] = {
        {"compared only", "1997-12-09 06:59:45", "1ehndnn", -2.5},
        {"set, then pulses", "1997-12-09 06:59:00", "1ehysnn", 0.0},
    };
    for (const Case &e : cases) {
        SCOPED_TRACE(e.what);
        Call c = run({"--utc", e.utc, "--clock-offset", "-2.5"}, cfgfile("T555", e.opts));
        EXPECT_EQ(c.r.status, 0) << c.r.out;
        ASSERT_LT(c.startlocal - std::floor(c.startlocal / 86400) * 86400, 86400 - 10.0);
        ASSERT_GT(std::floor(c.endlocal / 86400), std::floor(c.startlocal / 86400));  // midnight passed
        EXPECT_NEAR(c.dos, e.dos, e.dos == 0.0 ? kSetSlack : kTick + 0.001);
        Comparison k = comparison(c.r.out);
        ASSERT_TRUE(k.found) << c.r.out;
        EXPECT_NEAR(k.computer, e.dos, 2 * kTick) << c.r.out;
    }
}

TEST(CallDefault, DifferenceFileAndRateAcrossTwoCalls)
{
    diftest::Disk disk;
    // First call: a record of the clocks as they were, before setting, and
    // one of the same time of what the set left.
    Call one = run(disk, {"--clock-offset", "180", "--cmos-offset", "-30"}, cfgfile("T555", "1ehnsan"));
    EXPECT_EQ(one.r.status, 0);
    EXPECT_EQ(rates(one.r.out).size(), 0u);
    std::string file = disk.get("krondal.dif");
    std::vector<Record> r1 = records(file);
    ASSERT_EQ(r1.size(), 2u) << file;
    EXPECT_EQ(records(file).size(), static_cast<std::size_t>(count(file, "\n")));
    EXPECT_NEAR(r1[0].comp, 180.0, 2 * kTick);
    EXPECT_EQ(r1[0].compunit, 's');
    EXPECT_NEAR(r1[0].cmos, -30.0, 1.0);
    EXPECT_EQ(r1[0].cmosunit, 's');
    EXPECT_GE(r1[0].time, one.startlocal);
    EXPECT_LE(r1[0].time, one.endlocal);
    expectset(one, 1200);
    Comparison k1 = comparison(one.r.out);
    EXPECT_EQ(r1[1].time, r1[0].time);
    EXPECT_NEAR(r1[1].comp, k1.computer, 0.0015);
    EXPECT_EQ(r1[1].compunit, 's');
    EXPECT_EQ(r1[1].cmos, k1.cmos);
    EXPECT_EQ(r1[1].cmosunit, 's');

    // A day and an hour later, the clocks off again: two more records, and
    // a rate line for each clock from what the first call's set left to
    // this call's record, made before its own set.
    Call two = run(disk, {"--utc", "1997-12-09 18:00:00", "--clock-offset", "200", "--cmos-offset", "-20"},
                   cfgfile("T555", "1ehnsAn"));
    EXPECT_EQ(two.r.status, 0);
    std::vector<Record> r2 = records(disk.get("krondal.dif"));
    ASSERT_EQ(r2.size(), 4u);
    EXPECT_NEAR(r2[2].comp, 200.0, 2 * kTick);
    expectset(two, 1200);
    std::vector<double> rate = rates(two.r.out);
    ASSERT_EQ(rate.size(), 2u) << two.r.out;
    double days = (r2[2].time - r1[1].time) / 86400.0;
    EXPECT_NEAR(days, 1 + 1 / 24.0, 0.01);
    EXPECT_NEAR(rate[0], (200.0 - one.dos) / days, 2 * kTick / days);
    EXPECT_NEAR(rate[1], (-20.0 - one.cmos) / days, 2.0 / days);
}

struct ArgCase {
    std::vector<std::string> args;  // the program's command line
    std::string line1, line2, line3, flags;
    std::string echo;               // what -d shows before dialling; empty: no -d
};

TEST(CallDefault, CommandLineAndConfigurationEcho)
{
    const std::string plain = "\n Initializing COM port.\n initialization complete.";
    const ArgCase cases[] = {
        {{"-d"}, "m", "1ehnsnn", "m", "1 1",
         "\n input configuration \n ATDm\r\n utcdif= -7\n cmport= COM1" + kIo +
             "\n atflag= 1\n dsflag= 1\n echo  = 1\n hs    = 1\n lpt1  = 0\n lp adr= 37a"
             "\n set clk ?, (1=y)= 1\n wrt to file (1=y), (2=y & rate)=0"
             "\n Program will not retry if BUSY or NO ANSWER" +
             plain + hexline("3f8")},
        {{"-dx"}, "M", "2bCydam", "p", "0\r\n0",
         "\n input configuration \n ATDM\r\n utcdif= -8\n cmport= COM2" + kIo +
             "\n atflag= 0\n dsflag= 0\n echo  = 0\n hs    = 2\n lpt1  = 1\n lp adr= 37a"
             "\n set clk ?, (1=y)= 0\n wrt to file (1=y), (2=y & rate)=1"
             "\n Program will ask before each re-try.\n Computer clock will not be set." +
             plain + hexline("2f8")},
        {{"-d", "-d"}, "m", "1eEnsnr", "+2", "1 1",
         "\n input configuration \n ATDm\r\n utcdif= 2\n cmport= COM1" + kIo +
             "\n atflag= 1\n dsflag= 1\n echo  = 1\n hs    = 4\n lpt1  = 0\n lp adr= 37a"
             "\n set clk ?, (1=y)= 1\n wrt to file (1=y), (2=y & rate)=0"
             "\n Up to 3 retries if BUSY or NO ANSWER" +
             plain + hexline("3f8")},
        {{}, "m", "1ehnsnn", "m", "1 1", ""},
    };
    for (const ArgCase &a : cases) {
        std::string args;
        for (const std::string &w : a.args) args += "[" + w + "]";
        SCOPED_TRACE(args);
        std::vector<std::string> opts{"--"};
        opts.insert(opts.end(), a.args.begin(), a.args.end());
        // Dialled by hand and answered n: no line is read, nothing sent.
        Call c = run(opts, cfgfile(a.line1, a.line2, a.line3, a.flags), "n\n");
        EXPECT_EQ(c.r.status, 0);
        EXPECT_EQ(c.r.out, kBanner + a.echo + kManual);
        EXPECT_EQ(c.sent, "");
    }
}

#ifdef KRONDALB
const std::string kName = "krondalb";
#else
const std::string kName = "krondal";
#endif

// Asked for its usage (wherever the word stands), the program shows it and
// ends before it reads its configuration or touches the port.
TEST(CallDefault, UsageTextMakesNoCallAndOtherWordsOnlyAWarning)
{
    const std::string usage =
        "\n Usage: " + kName + " [-d]"
        "\n   -d      diagnostics: the configuration, the modem dialogue, each line read"
        "\n   /? -?   this text"
        "\n Dials the DORP time service, sets the computer and CMOS clocks and"
        "\n reports how far they were off. Files, in the current directory:"
        "\n   krondal.cfg  the settings (built-in ones when it is missing)"
        "\n   krondal.dif  the difference file, one record a call"
        "\n The manual is krondal.1 beside the program's sources (man ./krondal.1).\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"/?"}, {"-?"}, {"-d", "/?"}, {"x", "-?"}}) {
        SCOPED_TRACE(args.back());
        args.insert(args.begin(), {"--clock-offset", "180", "--"});
        Call c = run(args);
        EXPECT_EQ(c.r.status, 0);
        EXPECT_EQ(c.r.out, kBanner + usage);
        EXPECT_EQ(c.sent, "");
        EXPECT_NEAR(c.dos, 180.0, 0.1);
    }
    // Any other word is named in a warning, and the call is made as it
    // would be without it: a batch file that ran "KRONDAL -D" still works.
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> named;  // the words the warnings name, in order
        bool debug;
    } others[] = {
        {{"-D"}, {"-D"}, false},       {{"d"}, {"d"}, false},        {{"-x"}, {"-x"}, false},
        {{"-"}, {"-"}, false},         {{""}, {""}, false},          {{"/?x"}, {"/?x"}, false},
        {{"/d"}, {"/d"}, false},       {{"x", "-d"}, {"x"}, true},   {{"-d", "more"}, {"more"}, true},
        {{"a", "b"}, {"a", "b"}, false},
    };
    for (const auto &e : others) {
        SCOPED_TRACE("[" + e.words.back() + "]");
        std::vector<std::string> args{"--clock-offset", "180", "--"};
        args.insert(args.end(), e.words.begin(), e.words.end());
        Call c = run(args);
        std::string warnings;
        for (const std::string &w : e.named)
            warnings += "\n Warning, argument \"" + w + "\" not known -- ignored (" + kName + " /? lists the options).";
        EXPECT_EQ(c.r.status, 0);
        EXPECT_EQ(c.r.out.substr(0, kBanner.size() + warnings.size()), kBanner + warnings) << c.r.out;
        EXPECT_EQ(c.r.out.find("Unknown argument"), std::string::npos);
        EXPECT_EQ(c.r.out.find("\n input configuration") != std::string::npos, e.debug) << c.r.out;
        EXPECT_EQ(c.r.err, "");
        EXPECT_NE(c.sent.find("ATDT"), std::string::npos) << c.sent;
        EXPECT_TRUE(c.sent.ends_with(kHangup));
    }
}

}  // namespace
