// Dial-up against scripted modems on COM1: the three dial modes, the call
// results, the connect speed, missing replies, redial answers and modems
// whose output has no end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "modem/modem.h"
#include "tests/support/modem_script.h"
#include "serial/serial.h"
#include "tests/support/serial_script.h"

namespace {

using namespace modemtest;

// The built-in dial text without its carriage return.
const std::string defaultdial(cfgbuiltin.telnum, std::strlen(cfgbuiltin.telnum) - 1);
const std::string configcmd = "AT E1 M1 Q0 V1 X4";

void settel(const std::string &text)
{
    std::memset(cfg.telnum, 0, sizeof cfg.telnum);
    std::string s = "ATD" + text + "\r";
    std::memcpy(cfg.telnum, s.data(), s.size());
}

// Settings of one case, applied after the static records are reloaded.
struct Config {
    std::string tel;  // dial text after "ATD"; empty keeps the built-in one
    int16_t echo = 1, hs = 1, spflag = 0, retry = 0;
};

struct Outcome {
    vpc::Result r;
    int16_t got = -1;
    int16_t retryleft = 0;
    int16_t hsleft = 0;
    std::uint16_t divisor = 0;  // UART divisor when dialup returned
    Nanos start = 0, end = 0;   // virtual time around dialup
};

// One machine, one responder, one dialup after cominit.
struct Bench {
    vpc::Machine m;
    Responder modem;

    Bench(Responder::Script s, std::int32_t baud = 1200, std::string stdintext = "")
        : m(setup(std::move(stdintext))), modem(m, std::move(s), baud)
    {
    }

    static vpc::Setup setup(std::string in)
    {
        vpc::Setup s;
        s.stdintext = std::move(in);
        return s;
    }

    Outcome dial(const Config &c)
    {
        Outcome o;
        o.r = m.exec([&] {
            if (!c.tel.empty()) settel(c.tel);
            cfg.echo = c.echo;
            cfg.hs = c.hs;
            cfg.spflag = c.spflag;
            cfg.retry = c.retry;
            cominit();
            o.start = m.now();
            o.got = dialup();
            o.retryleft = cfg.retry;
            o.hsleft = cfg.hs;
            o.divisor = serialtest::uartregs(0x3f8).divisor;
        });
        o.end = m.now();  // also after an end inside dialup
        return o;
    }
};

// ---- Dial modes ---------------------------------------------------------

struct ManualCase {
    const char *tel;
    const char *in;
    int16_t want;
};

TEST(Dialup, ManualDiallingAsksTheUserAndSendsNothing)
{
    const ManualCase cases[] = {
        {"m", "y\n", 1}, {"M", "Y\n", 1}, {"m", "yes\n", 1}, {"m", "n\n", 0},
        {"m", "\n", 0},  {"m", "", 0},    {"m", " y\n", 0},
    };
    for (const ManualCase &c : cases) {
        SCOPED_TRACE(std::string(c.tel) + " answered [" + c.in + "]");
        Bench b(hayes("\r\nCONNECT\r\n"), 1200, c.in);
        Outcome o = b.dial({c.tel});
        EXPECT_EQ(o.got, c.want);
        EXPECT_EQ(o.r.out,
                  "\n Ready for manual dialing. Please dial now. \n enter"
                  " y <return> if connected, n <return> otherwise\n");
        EXPECT_EQ(b.m.sent(0), "");
    }
}

TEST(Dialup, WholeDialCommandAfterResetAndConfiguration)
{
    for (const char *tel : {"", "T555", "t555", "P555", "p555"}) {
        SCOPED_TRACE(tel);
        Bench b(hayes("\r\nCONNECT 1200\r\n"));
        Outcome o = b.dial({tel});
        std::string dial = *tel ? std::string("ATD") + tel : defaultdial;
        EXPECT_EQ(o.got, 1);
        EXPECT_EQ(b.m.sent(0), "ATZ\r" + configcmd + "\r" + dial + "\r");
        EXPECT_EQ(o.r.out, "\n modem answer= CONNECT\n");
        ASSERT_EQ(b.modem.heard.size(), 3u);
        // A second's wait after the reset's OK and after the configuration's
        // (the replies themselves take a quarter of a second at most).
        for (int i = 1; i < 3; i++) {
            Nanos gap = b.modem.heard[i].start - b.modem.heard[i - 1].end;
            EXPECT_GT(gap, 17 * kTick) << i;
            EXPECT_LT(gap, 18 * kTick + 250 * kMs) << i;
        }
    }
}

TEST(Dialup, CommandListSendsEachPieceAndWaitsTwoSecondsAfterIt)
{
    Bench b(hayes("\r\nCONNECT\r\n"));
    Outcome o = b.dial({"ATX3|ATS7=60|ATDT555"});
    EXPECT_EQ(o.got, 1);
    EXPECT_EQ(b.m.sent(0), "ATZ\r" + configcmd + "\rATX3\rATS7=60\rATDT555\r");
    EXPECT_EQ(o.r.out,
              "\n Sending Modem Command: ATX3\r \n"
              "\n Sending Modem Command: ATS7=60\r \n"
              "\n Sending Modem Command: ATDT555\r \n"
              "\n modem answer= CONNECT\n");
    ASSERT_EQ(b.modem.heard.size(), 5u);
    for (int i = 3; i < 5; i++) {
        Nanos gap = b.modem.heard[i].start - b.modem.heard[i - 1].end;
        EXPECT_GT(gap, 34 * kTick - 20 * kMs) << i;
        EXPECT_LT(gap, 36 * kTick + 20 * kMs) << i;
    }
    // The modem's echo of the last piece came during its two seconds; the
    // result is read after them.
    EXPECT_GT(o.end - b.modem.heard[4].end, 3 * kSec);
}

TEST(Dialup, ASinglePieceCommandListIsSentAsItIs)
{
    Bench b(hayes("\r\nCONNECT\r\n"));
    Outcome o = b.dial({"ATDT555"});
    EXPECT_EQ(o.got, 1);
    EXPECT_EQ(b.m.sent(0), "ATZ\r" + configcmd + "\rATDT555\r");
    EXPECT_EQ(o.r.out, "\n Sending Modem Command: ATDT555\r \n\n modem answer= CONNECT\n");
}

// ---- Call results -------------------------------------------------------

struct ResultCase {
    const char *result;
    int16_t want;
    const char *shown;
};

TEST(Dialup, CallResults)
{
    const ResultCase cases[] = {
        {"\r\nCONNECT 2400\r\n", 1, "CONNECT"},
        {"\r\nCONNECT\r\n", 1, "CONNECT"},
        // Reads end at each R of CARRIER; only the last decides.
        {"\r\nNO CARRIER\r\n", 0, "NO CARRIER"},
        {"\r\nNO ANSWER\r\n", 0, "NO ANSWER"},
        {"\r\nBUSY\r\n", 0, "BUSY"},
        // The read stops after "ER": that already decides.
        {"\r\nERROR\r\n", 0, "ER"},
        // RING ends in an R that decides nothing; the text stays.
        {"\r\nRING\r\n\r\nCONNECT 1200\r\n", 1, "RING\r\n\r\nCONNECT"},
        // Text that ends at a T or Y and decides nothing is overwritten.
        {"\r\nWAIT\r\n\r\nBUSY\r\n", 0, "\r\nBUSY"},
    };
    for (const ResultCase &c : cases) {
        SCOPED_TRACE(c.result);
        Bench b(hayes(c.result));
        Outcome o = b.dial({});
        EXPECT_EQ(o.got, c.want);
        EXPECT_FALSE(o.r.aborted);
        std::string shown = c.shown;
        while (!shown.empty() && static_cast<unsigned char>(shown[0]) < 'A') shown.erase(0, 1);
        EXPECT_EQ(o.r.out, "\n modem answer= " + shown + "\n");
    }
}

// ---- Connect speed ------------------------------------------------------

struct SpeedCase {
    const char *speed;  // after CONNECT, up to the CR
    int16_t code;
    const char *text;   // what the speed read kept
    std::uint16_t divisor;
};

TEST(Dialup, FollowsTheConnectSpeedAndKeepsHs)
{
    const SpeedCase cases[] = {
        {" 300", 0, " 30", 384},      {" 1200", 1, " 120", 96},    {" 2400", 2, " 240", 48},
        {" 4800", 3, " 480", 24},     {" 9600", 4, " 960", 12},    {" 14400", 5, " 1440", 8},
        {" 19200", 6, " 1920", 6},    {" 7200", 2, " 720", 48},    {" 12000", 1, " 120", 96},
        {"", -1, "\r", 96},           {" 1100", -1, " 110", 96},   {" 1", -1, " 1\r", 96},
    };
    for (const SpeedCase &c : cases) {
        SCOPED_TRACE(c.speed);
        Bench b(hayes(std::string("\r\nCONNECT") + c.speed + "\r\n"));
        Config cf;
        cf.spflag = 1;
        Outcome o = b.dial(cf);
        EXPECT_EQ(o.got, 1);
        std::string want = "\n modem answer= CONNECT\n at speed " + std::string(c.text) + "0 -- " +
                           std::to_string(c.code);
        if (c.code >= 0 && c.code != 1) want += "\n change speed from 1 to " + std::to_string(c.code) + ".";
        EXPECT_EQ(o.r.out, want);
        EXPECT_EQ(o.divisor, c.divisor);
        EXPECT_EQ(o.hsleft, 1);
    }
}

TEST(Dialup, SpeedNotFollowedWithoutSpflag)
{
    Bench b(hayes("\r\nCONNECT 9600\r\n"));
    Outcome o = b.dial({});
    EXPECT_EQ(o.r.out, "\n modem answer= CONNECT\n");
    EXPECT_EQ(o.divisor, 96);
}

TEST(Dialup, SpeedReadThatTimesOutCountsAsEmpty)
{
    // CONNECT and then nothing: the speed read gives up after 200 ticks.
    Bench b(hayes("\r\nCONNECT"));
    Config cf;
    cf.spflag = 1;
    Outcome o = b.dial(cf);
    EXPECT_EQ(o.got, 1);
    EXPECT_EQ(o.r.out, "\n modem answer= CONNECT\n at speed 0 -- -1");
    EXPECT_EQ(o.divisor, 96);
}

// ---- Missing replies ----------------------------------------------------

struct SilenceCase {
    const char *name;
    Responder::Script script;
    const char *out;  // the messages before the abnormal end
};

Responder::Script answering(int replies, const char *last = nullptr)
{
    // The first `replies` commands are answered as a modem would, the next
    // one gets `last` (or nothing), the rest nothing.
    auto n = std::make_shared<int>(0);
    return [n, replies, last](const std::string &cmd) -> std::vector<Say> {
        int k = (*n)++;
        if (k < replies) return hayes("\r\nCONNECT\r\n")(cmd);
        if (k == replies && last) return {{20 * kMs, last}};
        return {};
    };
}

TEST(Dialup, MissingRepliesEndTheProgramWhenEchoIsOn)
{
    static const std::string dialecho = defaultdial + "\r";
    static const std::string nodialtone = defaultdial + "\r\r\nNO DIALTONE\r\n";
    const SilenceCase cases[] = {
        {"no reply to ATZ", nothing(), "\n No response from modem. -1\n\n ATZ sent and OK expected."},
        {"OK without its line end", answering(0, "ATZ\r\r\nOK"),
         "\n No response from modem. -2\n\n ATZ send and OK or newline expected."},
        {"no reply to the configuration", answering(1),
         "\n No response from modem. -3\n\n Configuration commands sent, OK expected."},
        {"no echo of the dial command", answering(2),
         "\n No response from modem. -4\n\n Telephone number sent, number echo expected."},
        {"no call result", answering(2, dialecho.c_str()),
         "\n No response from modem. -5\n\n Command to dial sent, call status expected."},
        // The read stops at the T of DIALTONE, which decides nothing, and
        // the rest of the word never reaches a terminator.
        {"NO DIALTONE", answering(2, nodialtone.c_str()),
         "\n No response from modem. -5\n\n Command to dial sent, call status expected."},
    };
    for (const SilenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(c.script);
        Outcome o = b.dial({});
        EXPECT_TRUE(o.r.aborted);
        EXPECT_EQ(o.r.status, 3);
        EXPECT_EQ(o.r.out, c.out);
        EXPECT_EQ(o.r.err, "Abnormal program termination\r\n");
    }
}

TEST(Dialup, EchoOffGoesOnAfterEachSilenceButNeedsTheCallResult)
{
    Bench b(nothing());
    Config cf;
    cf.echo = 0;
    Outcome o = b.dial(cf);
    EXPECT_EQ(b.m.sent(0), "ATZ\r" + configcmd + "\r" + defaultdial + "\r");
    ASSERT_EQ(b.modem.heard.size(), 3u);
    // Two silent waits of 200 tick changes, then one second.
    Nanos gap1 = b.modem.heard[1].start - b.modem.heard[0].end;
    EXPECT_GT(gap1, (2 * 199 + 17) * kTick - 20 * kMs);
    EXPECT_LT(gap1, (2 * 200 + 18) * kTick + 20 * kMs);
    Nanos gap2 = b.modem.heard[2].start - b.modem.heard[1].end;
    EXPECT_GT(gap2, (199 + 17) * kTick - 20 * kMs);
    EXPECT_LT(gap2, (200 + 18) * kTick + 20 * kMs);
    // The echo read waits its 200, the result read its 900 tick changes;
    // then DTR drops for a second.
    Nanos tail = o.end - b.modem.heard[2].end;
    EXPECT_GT(tail, (199 + 899 + 17) * kTick - 20 * kMs);
    EXPECT_LT(tail, (200 + 900 + 18) * kTick + 20 * kMs);
    EXPECT_TRUE(o.r.aborted);
    EXPECT_EQ(o.r.out, "\n No response from modem. -5\n\n Command to dial sent, call status expected.");
}

TEST(Dialup, EchoOffStillUsesRepliesThatCome)
{
    Bench b(hayes("\r\nNO CARRIER\r\n"));
    Config cf;
    cf.echo = 0;
    Outcome o = b.dial(cf);
    EXPECT_EQ(o.got, 0);
    EXPECT_EQ(o.r.out, "\n modem answer= NO CARRIER\n");
    EXPECT_LT(o.end - o.start, 12 * kSec);
}

// ---- Redial ---------------------------------------------------------------

const char *const ask =
    "\n Try again?\n Please respond with y or n followed by <return>\n Ans=    ";

struct AskCase {
    const char *in;
    int attempts;
};

TEST(Dialup, AskBeforeEachRedial)
{
    const AskCase cases[] = {
        {"n\n", 1}, {"", 1}, {"x\ny\n", 1}, {"y\nn\n", 2}, {"Y and more\nyes\nno\n", 3}, {"y", 2},
    };
    for (const AskCase &c : cases) {
        SCOPED_TRACE(c.in);
        Bench b(hayes("\r\nBUSY\r\n"), 1200, c.in);
        Config cf;
        cf.retry = -1;
        Outcome o = b.dial(cf);
        // Declining ends the program the normal way, with status 0.
        EXPECT_EQ(o.got, -1);
        EXPECT_FALSE(o.r.aborted);
        EXPECT_EQ(o.r.status, 0);
        std::string want;
        for (int i = 0; i < c.attempts; i++) want += std::string("\n modem answer= BUSY\n") + ask;
        EXPECT_EQ(o.r.out, want);
        EXPECT_EQ(b.modem.heard.size(), 3u * c.attempts);
    }
}

TEST(Dialup, RetriesCountDownThenGiveUp)
{
    Bench b(hayes("\r\nBUSY\r\n"));
    Config cf;
    cf.retry = 2;
    Outcome o = b.dial(cf);
    EXPECT_EQ(o.got, 0);
    EXPECT_EQ(o.retryleft, 0);
    EXPECT_EQ(o.r.out,
              "\n modem answer= BUSY\n\n Dialing again, 2 re-tries left."
              "\n modem answer= BUSY\n\n Dialing again, 1 re-tries left."
              "\n modem answer= BUSY\n");
    ASSERT_EQ(b.modem.heard.size(), 9u);
    EXPECT_EQ(b.modem.texts(), "ATZ|" + configcmd + "|" + defaultdial + "|ATZ|" + configcmd + "|" +
                                   defaultdial + "|ATZ|" + configcmd + "|" + defaultdial + "|");
    // Two seconds between a failed call and the next reset.
    Nanos gap = b.modem.heard[3].start - b.modem.heard[2].end;
    EXPECT_GT(gap, 3 * kSec + 34 * kTick);
}

TEST(Dialup, RedialConnectsOnALaterAttempt)
{
    auto n = std::make_shared<int>(0);
    Bench b([n](const std::string &cmd) -> std::vector<Say> {
        if (cmd.starts_with("ATD")) return hayes((*n)++ ? "\r\nCONNECT\r\n" : "\r\nBUSY\r\n")(cmd);
        return hayes("")(cmd);
    });
    Config cf;
    cf.retry = 3;
    Outcome o = b.dial(cf);
    EXPECT_EQ(o.got, 1);
    EXPECT_EQ(o.retryleft, 2);
    EXPECT_EQ(o.r.out,
              "\n modem answer= BUSY\n\n Dialing again, 3 re-tries left.\n modem answer= CONNECT\n");
}

// ---- Output without end ---------------------------------------------------

TEST(Dialup, ResultTextWithoutEndNeverOverflows)
{
    struct Case {
        const char *name;
        std::string flood;
        const char *tail;
        int16_t want;
        const char *word;  // the end of the answer shown
    };
    const Case cases[] = {
        // No terminator at all: 280-character reads that overwrite each other.
        {"no terminator", std::string(6000, 'x'), "\r\nBUSY\r\n", 0, "BUSY"},
        // Every read ends in an R that decides nothing: the text grows.
        {"R after R", std::string(6000, 'R'), "\r\nCONNECT 9600\r\n", 1, "CONNECT"},
        {"AR after AR", [] {
             std::string s;
             for (int i = 0; i < 2000; i++) s += "AR";
             return s;
         }(), "\r\nNO CARRIER\r\n", 0, "\r\nNO CARRIER"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // At 9600 bit/s so that kilobytes pass quickly.
        Bench b([&c](const std::string &cmd) -> std::vector<Say> {
            if (cmd.starts_with("ATD")) return {{20 * kMs, cmd + "\r" + c.flood + c.tail}};
            return hayes("")(cmd);
        }, 9600);
        Config cf;
        cf.hs = 4;
        Outcome o = b.dial(cf);
        EXPECT_EQ(o.got, c.want);
        EXPECT_FALSE(o.r.aborted);
        EXPECT_TRUE(o.r.out.starts_with("\n modem answer= ")) << o.r.out;
        EXPECT_TRUE(o.r.out.ends_with(std::string(c.word) + "\n")) << o.r.out;
        // Only a tail of the flood is shown in front of the result.
        EXPECT_LT(o.r.out.size(), 2u * (LINEMAX + 1)) << o.r.out;
    }
}

}  // namespace
