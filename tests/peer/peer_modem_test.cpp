// The Hayes modem stand-in on its own: a terminal on its DTE end and a bare
// far party on its line end.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "peer/modem.h"
#include "tests/support/peer_clock.h"

namespace {

using namespace peertest;
using peer::Modem;
using peer::ModemSetup;
using peer::Outcome;

// A fresh modem for each test, driven purely by the test clock. Text typed at the PC's end goes
// through the modem, and its echo, replies or passed-on data collect at the terminal until they
// are taken. No settings carry over from one Rig to the next.
struct Rig {
    explicit Rig(ModemSetup setup = ModemSetup(), std::int32_t speed = 1200)
    {
        // The PC's end alone gets the speed; the modem has to find it from the "AT" that addresses
        // it.
        pc.a.setspeed(speed);
        modem = std::make_unique<Modem>(clock, pc.b, tel.a, std::move(setup));
    }
    // Types text, lets `wait` pass and returns what came back meanwhile.
    std::string say(const std::string &text, Nanos wait = 2 * kSec)
    {
        // Dropping earlier output first means the returned text holds just what came after this
        // typing began.
        term.take();
        term.type(text);
        // The wait includes the time the text itself needs on the line: the 14 characters of the
        // default dial command take about 117 ms at 1200 bit/s.
        clock.runfor(wait);
        return term.take();
    }
    // Dials and waits for the result.
    std::string dial(const std::string &cmd = "ATDT9,5551234\r") { return say(cmd, 9 * kSec); }
    // Dials, then leaves data mode by the escape; the call stands.
    void callandescape()
    {
        dial();
        // Two seconds of silence are more than the default guard time of one second, without which
        // the plus signs would stay data.
        clock.runfor(2 * kSec);
        term.type("+++");
        // Covers the guard time after the third "+" and the OK that follows, which is then
        // dropped.
        clock.runfor(2 * kSec);
        term.take();
    }
    // Types one character `gap` after the last.
    void key(Nanos gap, char c)
    {
        // The gap runs from the start of one typing to the start of the next. A gap shorter than a
        // character time, such as 1 ms against 8.33 ms at 1200 bit/s, just queues the character
        // directly behind the last one.
        clock.runfor(gap);
        term.type(std::string(1, c));
    }

    // The order of these members matters. The clock is built first because the wires and terminals
    // take it in their initialisers, and the modem, declared last, is destroyed before the clock
    // and the wires it was given.
    TestClock clock;
    peer::Wire pc{clock};   // a: the PC, b: the modem's DTE end
    peer::Wire tel{clock};  // a: the modem's line end, b: the far party
    Terminal term{clock, pc.a};
    Terminal far{clock, tel.b};
    std::unique_ptr<Modem> modem;
};

std::string repeat(const std::string &s, int n)
{
    std::string all;
    for (int i = 0; i < n; i++) all += s;
    return all;
}

// Test names from the cases' own names.
struct CaseName {
    // Works for any case type that has a `name` string, which is how the exchange, dial and escape
    // tables share it.
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P> &info) const
    {
        std::string n;
        // googletest accepts only letters, digits and underscores in test names, so "&F0" becomes
        // "_F0". Two names in one table that differ only in punctuation would collide. The cast
        // keeps a negative char away from isalnum, where it would be undefined.
        for (const char *p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    }
};

// Replaces the list of call results and leaves the other settings at their defaults. Each dial
// attempt uses up one entry, and the last entry serves all later attempts.
ModemSetup outcomes(std::vector<Outcome> list)
{
    ModemSetup s;
    s.outcomes = std::move(list);
    return s;
}

const Outcome kBusy{Outcome::Busy};

// One command line and the exact bytes that come back for it, echo included.
struct Exchange {
    const char *name;
    // May hold several lines, each ended by its own CR, or be empty.
    const char *before;  // typed first, its replies dropped
    const char *input;
    const char *reply;
};

// With echo and words on, a reply is the echoed line followed by the result between CR LF pairs:
// "AT\r" and then "\r\nOK\r\n". Under V0 the result is a digit and a CR, as in "AT\r0\r". A line
// is echoed while it arrives, so ATE0 itself still shows and the change is seen from the next line
// on. In the line feed case the OK is already queued when the LF comes, which puts the LF's echo
// after it.
const Exchange kExchanges[] = {
    {"plain AT", "", "AT\r", "AT\r\r\nOK\r\n"},
    {"lower case", "", "at\r", "at\r\r\nOK\r\n"},
    {"the dialler's configuration", "", "AT E1 M1 Q0 V1 X4\r", "AT E1 M1 Q0 V1 X4\r\r\nOK\r\n"},
    {"reset", "", "ATZ\r", "ATZ\r\r\nOK\r\n"},
    {"reset with its digit", "", "ATZ0\r", "ATZ0\r\r\nOK\r\n"},
    {"reset to profile 1 is unknown", "", "ATZ1\r", "ATZ1\r\r\nERROR\r\n"},
    {"echo off", "", "ATE0\r", "ATE0\r\r\nOK\r\n"},
    {"no echo after E0", "ATE0\r", "AT\r", "\r\nOK\r\n"},
    {"E alone is E0", "ATE\r", "AT\r", "\r\nOK\r\n"},
    {"echo back on", "ATE0\r", "ATE1\r", "\r\nOK\r\n"},
    {"echo on again next line", "ATE0\rATE1\r", "AT\r", "AT\r\r\nOK\r\n"},
    {"numeric OK", "ATV0\r", "AT\r", "AT\r0\r"},
    {"numeric ERROR", "ATV0\r", "ATI\r", "ATI\r4\r"},
    {"quiet hides OK", "ATQ1\r", "AT\r", "AT\r"},
    {"quiet hides ERROR", "ATQ1\r", "ATI\r", "ATI\r"},
    {"quiet off", "ATQ1\r", "ATQ0\r", "ATQ0\r\r\nOK\r\n"},
    {"Z restores echo, words, results", "ATE0V0Q1X0\r", "ATZ\r", "\r\nOK\r\n"},
    {"&F restores the profile", "ATE0V0\r", "AT&F\r", "\r\nOK\r\n"},
    {"&F0", "", "AT&F0\r", "AT&F0\r\r\nOK\r\n"},
    {"& with another letter", "", "AT&W\r", "AT&W\r\r\nERROR\r\n"},
    {"speaker M0", "", "ATM0\r", "ATM0\r\r\nOK\r\n"},
    {"speaker M3", "", "ATM3\r", "ATM3\r\r\nOK\r\n"},
    {"speaker M4", "", "ATM4\r", "ATM4\r\r\nERROR\r\n"},
    {"X0", "", "ATX0\r", "ATX0\r\r\nOK\r\n"},
    {"X4", "", "ATX4\r", "ATX4\r\r\nOK\r\n"},
    {"X5", "", "ATX5\r", "ATX5\r\r\nERROR\r\n"},
    {"E2", "", "ATE2\r", "ATE2\r\r\nERROR\r\n"},
    {"Q2", "", "ATQ2\r", "ATQ2\r\r\nERROR\r\n"},
    {"V2", "", "ATV2\r", "ATV2\r\r\nERROR\r\n"},
    {"hang up H", "", "ATH\r", "ATH\r\r\nOK\r\n"},
    {"hang up H0", "", "ATH0\r", "ATH0\r\r\nOK\r\n"},
    {"H2", "", "ATH2\r", "ATH2\r\r\nERROR\r\n"},
    {"guard time default", "", "ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"},
    {"guard time set", "ATS12=100\r", "ATS12?\r", "ATS12?\r\r\n100\r\n\r\nOK\r\n"},
    {"empty value is 0", "ATS12=\r", "ATS12?\r", "ATS12?\r\r\n000\r\n\r\nOK\r\n"},
    {"Z restores the registers", "ATS12=7\rATZ\r", "ATS12?\r", "ATS12?\r\r\n050\r\n\r\nOK\r\n"},
    {"query under V0", "ATV0\r", "ATS2?\r", "ATS2?\r043\r\n0\r"},
    {"two queries", "", "ATS3?S4?\r", "ATS3?S4?\r\r\n013\r\n\r\n010\r\n\r\nOK\r\n"},
    {"register out of range", "", "ATS28=1\r", "ATS28=1\r\r\nERROR\r\n"},
    {"value out of range", "", "ATS12=256\r", "ATS12=256\r\r\nERROR\r\n"},
    {"register without = or ?", "", "ATS12\r", "ATS12\r\r\nERROR\r\n"},
    {"S without a number", "", "ATS=1\r", "ATS=1\r\r\nERROR\r\n"},
    {"unknown I", "", "ATI\r", "ATI\r\r\nERROR\r\n"},
    {"unknown O", "", "ATO\r", "ATO\r\r\nERROR\r\n"},
    {"commands before an error stay done", "ATE0Q9\r", "AT\r", "\r\nOK\r\n"},
    {"text before AT is passed over", "", "xyz AT\r", "xyz AT\r\r\nOK\r\n"},
    {"AAT", "", "AAT\r", "AAT\r\r\nOK\r\n"},
    {"A and CR alone", "", "A\r", "A\r"},
    {"backspace takes back a character", "", "ATI\b\r", "ATI\b\r\r\nOK\r\n"},
    {"line feed ignored", "", "AT\r\n", "AT\r\r\nOK\r\n\n"},
    {"dial without number", "", "ATD\r", "ATD\r\r\nERROR\r\n"},
    {"dial tone without number", "", "ATDT\r", "ATDT\r\r\nERROR\r\n"},
    {"dial with a stray letter", "", "ATDT55X1\r", "ATDT55X1\r\r\nERROR\r\n"},
};

class PeerModemExchanges : public ::testing::TestWithParam<Exchange> {};

TEST_P(PeerModemExchanges, Reply)
{
    const Exchange &e = GetParam();
    Rig rig;
    // Lets two seconds pass even for an empty text, and gives the settings time to take effect
    // before the tested line is typed.
    rig.say(e.before);
    EXPECT_EQ(rig.say(e.input), e.reply);
}

INSTANTIATE_TEST_SUITE_P(Modem, PeerModemExchanges, ::testing::ValuesIn(kExchanges), CaseName());

// One dial attempt: the result the call is set to have, and how the modem words it under the given
// settings.
struct DialCase {
    const char *name;
    // Where a row gives no speed, the default of Outcome applies.
    Outcome outcome;
    const char *settings;  // typed before the dial
    // Empty when nothing may follow the echo, as under Q1.
    const char *result;    // after the echo of the dial command
};

// The X level decides the wording. The speed after CONNECT is missing at X0, BUSY turns into NO
// CARRIER at X2, and NO DIALTONE does so at X3 while X2 still reports it. The numeric codes do not
// rise in step with the speed: 7200 gives 13 but 9600 gives 12.
const DialCase kDials[] = {
    {"connect shows speed", {Outcome::Connect, 2400}, "", "\r\nCONNECT 2400\r\n"},
    {"connect X1 shows speed", {Outcome::Connect, 2400}, "ATX1\r", "\r\nCONNECT 2400\r\n"},
    {"connect X0 no speed", {Outcome::Connect, 2400}, "ATX0\r", "\r\nCONNECT\r\n"},
    {"connect 300", {Outcome::Connect, 300}, "", "\r\nCONNECT 300\r\n"},
    {"connect 14400", {Outcome::Connect, 14400}, "", "\r\nCONNECT 14400\r\n"},
    {"connect 12000", {Outcome::Connect, 12000}, "", "\r\nCONNECT 12000\r\n"},
    {"connect without speed", {Outcome::ConnectNoSpeed, 1200}, "", "\r\nCONNECT\r\n"},
    {"numeric 300", {Outcome::Connect, 300}, "ATV0\r", "1\r"},
    {"numeric 1200", {Outcome::Connect, 1200}, "ATV0\r", "5\r"},
    {"numeric 2400", {Outcome::Connect, 2400}, "ATV0\r", "10\r"},
    {"numeric 4800", {Outcome::Connect, 4800}, "ATV0\r", "11\r"},
    {"numeric 7200", {Outcome::Connect, 7200}, "ATV0\r", "13\r"},
    {"numeric 9600", {Outcome::Connect, 9600}, "ATV0\r", "12\r"},
    {"numeric 12000", {Outcome::Connect, 12000}, "ATV0\r", "14\r"},
    {"numeric 14400", {Outcome::Connect, 14400}, "ATV0\r", "15\r"},
    {"numeric 19200", {Outcome::Connect, 19200}, "ATV0\r", "16\r"},
    {"numeric X0", {Outcome::Connect, 9600}, "ATV0X0\r", "1\r"},
    {"numeric without speed", {Outcome::ConnectNoSpeed, 9600}, "ATV0\r", "1\r"},
    {"quiet connect", {Outcome::Connect, 1200}, "ATQ1\r", ""},
    {"busy", {Outcome::Busy}, "", "\r\nBUSY\r\n"},
    {"busy X3", {Outcome::Busy}, "ATX3\r", "\r\nBUSY\r\n"},
    {"busy X2", {Outcome::Busy}, "ATX2\r", "\r\nNO CARRIER\r\n"},
    {"busy numeric", {Outcome::Busy}, "ATV0\r", "7\r"},
    {"no answer", {Outcome::NoAnswer}, "", "\r\nNO ANSWER\r\n"},
    {"no answer X0", {Outcome::NoAnswer}, "ATX0\r", "\r\nNO CARRIER\r\n"},
    {"no answer numeric", {Outcome::NoAnswer}, "ATV0\r", "8\r"},
    {"no carrier", {Outcome::NoCarrier}, "", "\r\nNO CARRIER\r\n"},
    {"no carrier numeric", {Outcome::NoCarrier}, "ATV0\r", "3\r"},
    {"no dial tone", {Outcome::NoDialtone}, "", "\r\nNO DIALTONE\r\n"},
    {"no dial tone X2", {Outcome::NoDialtone}, "ATX2\r", "\r\nNO DIALTONE\r\n"},
    {"no dial tone X3", {Outcome::NoDialtone}, "ATX3\r", "\r\nNO CARRIER\r\n"},
    {"no dial tone numeric", {Outcome::NoDialtone}, "ATV0\r", "6\r"},
    {"no echo still connects", {Outcome::NoEcho, 1200}, "", "\r\nCONNECT 1200\r\n"},
    {"manual counts as connect", {Outcome::Manual, 0}, "", "\r\nCONNECT 1200\r\n"},
};

class PeerModemDials : public ::testing::TestWithParam<DialCase> {};

// The dial command is echoed at once, the result comes dialtime after its CR.
TEST_P(PeerModemDials, EchoThenResultAfterDialTime)
{
    const DialCase &d = GetParam();
    Rig rig(outcomes({d.outcome}));
    // Also leaves the terminal empty, so that what is compared below starts with the echo of the
    // dial command.
    rig.say(d.settings);
    const std::string cmd = "ATDT9,5551234\r";
    rig.term.type(cmd);
    // The moment the CR has fully arrived: 14 characters of 8.33 ms, about 117 ms after typing
    // starts. The dial time of 8 s counts from here.
    Nanos cr = rig.clock.now() + static_cast<Nanos>(cmd.size()) * peer::chartime(1200);
    // One millisecond before the result is due, the echo must be all there is.
    rig.clock.runto(cr + 8 * kSec - kMs);
    std::string echo = d.outcome.kind == Outcome::NoEcho ? "" : cmd;
    EXPECT_EQ(rig.term.rx, echo);
    rig.clock.runfor(2 * kSec);
    EXPECT_EQ(rig.term.take(), echo + d.result);
    // These four kinds put the modem online; after any other result it stays in command mode.
    bool connected = d.outcome.kind == Outcome::Connect || d.outcome.kind == Outcome::ConnectNoSpeed ||
                     d.outcome.kind == Outcome::NoEcho || d.outcome.kind == Outcome::Manual;
    EXPECT_EQ(rig.modem->online(), connected);
    EXPECT_EQ(rig.modem->attempts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modem, PeerModemDials, ::testing::ValuesIn(kDials), CaseName());

// A command line holds 40 characters after "AT".
TEST(PeerModemCommand, LineLength)
{
    // Blanks count towards the length: 38 blanks and "E0" make 40 characters and are accepted, 39
    // make 41 and give ERROR. The echo comes back whole either way.
    for (std::size_t blanks : {38u, 39u}) {
        Rig rig;
        std::string cmd = "AT" + std::string(blanks, ' ') + "E0\r";
        EXPECT_EQ(rig.say(cmd), cmd + (blanks == 38 ? "\r\nOK\r\n" : "\r\nERROR\r\n")) << blanks;
    }
}

TEST(PeerModemDial, ErrorOutcomeAnswersAtOnce)
{
    Rig rig(outcomes({Outcome{Outcome::Error}}));
    // One second is far less than the 8 s a dialled call takes, so an ERROR within it did not wait
    // for the dial time. The attempt is counted all the same.
    EXPECT_EQ(rig.say("ATDT5551234\r", kSec), "ATDT5551234\r\r\nERROR\r\n");
    EXPECT_EQ(rig.modem->attempts(), 1);
    EXPECT_FALSE(rig.modem->online());
}

TEST(PeerModemDial, OutcomesGoOnePerAttemptAndTheLastRepeats)
{
    // The connecting entry has to come last: a further dial would meet a standing call and get
    // ERROR instead of the next outcome.
    Rig rig(outcomes({kBusy, Outcome{Outcome::NoAnswer}, Outcome{Outcome::Connect, 9600}}));
    EXPECT_EQ(rig.dial(), "ATDT9,5551234\r\r\nBUSY\r\n");
    EXPECT_EQ(rig.dial(), "ATDT9,5551234\r\r\nNO ANSWER\r\n");
    EXPECT_EQ(rig.dial(), "ATDT9,5551234\r\r\nCONNECT 9600\r\n");
    EXPECT_EQ(rig.modem->attempts(), 3);

    Rig again(outcomes({kBusy}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.dial(), "ATDT9,5551234\r\r\nBUSY\r\n");
}

TEST(PeerModemDial, PunctuationPulseAndWaitInNumbers)
{
    // A single busy entry serves all three dials. BUSY instead of ERROR shows that the number was
    // accepted, and the line is free again for the next one.
    Rig rig(outcomes({kBusy}));
    EXPECT_EQ(rig.dial("ATDP 1 (303) 555-1234\r"), "ATDP 1 (303) 555-1234\r\r\nBUSY\r\n");
    EXPECT_EQ(rig.dial("ATDT9W,,5551234\r"), "ATDT9W,,5551234\r\r\nBUSY\r\n");
    // Commands ahead of the D on the same line are carried out first; X3 still reports a busy line
    // as BUSY.
    EXPECT_EQ(rig.dial("ATX3DT5551234\r"), "ATX3DT5551234\r\r\nBUSY\r\n");
}

TEST(PeerModemDial, KeyWhileDiallingAbandonsTheCall)
{
    Rig rig;
    // Three seconds fall within the 8 s of dialling, so the key typed next meets a call still
    // being set up.
    rig.say("ATDT5551234\r", 3 * kSec);
    // The key is used up without an echo. Ten seconds reach past the moment the CONNECT would have
    // come, which shows that the call was really dropped.
    EXPECT_EQ(rig.say("x", 10 * kSec), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(rig.modem->online());
    EXPECT_EQ(rig.say("AT\r"), "AT\r\r\nOK\r\n");
}

TEST(PeerModemDial, SilentFromItsAttemptOn)
{
    // With Silent as the first outcome the modem is mute before any dial, also to ATZ. It still
    // records what it hears, but the dial does not count as an attempt.
    Rig dead(outcomes({Outcome{Outcome::Silent}}));
    EXPECT_EQ(dead.say("ATZ\r"), "");
    EXPECT_EQ(dead.say("ATDT5551234\r", 10 * kSec), "");
    EXPECT_EQ(dead.modem->heard(), "ATZ\rATDT5551234\r");
    EXPECT_EQ(dead.modem->attempts(), 0);

    // The next entry takes hold as soon as the attempt before it is over: after the BUSY even ATZ
    // gets no answer.
    Rig later(outcomes({kBusy, Outcome{Outcome::Silent}}));
    EXPECT_EQ(later.dial(), "ATDT9,5551234\r\r\nBUSY\r\n");
    EXPECT_EQ(later.say("ATZ\r"), "");
}

// A call that rings on: RINGING at every ring, never a result, until a
// key abandons it.
TEST(PeerModemDial, ChatterRingsOnWithoutAResult)
{
    Rig rig(outcomes({Outcome{Outcome::Chatter}}));
    EXPECT_EQ(rig.dial(), "ATDT9,5551234\r\r\nRINGING\r\n");
    // Ten rings in sixty seconds, about one every six. The first came within the nine seconds of
    // the dial.
    std::string later = rig.say("", 60 * kSec);
    EXPECT_EQ(later, repeat("\r\nRINGING\r\n", 10));
    EXPECT_FALSE(rig.modem->online());
    EXPECT_EQ(rig.say("x", 10 * kSec), "\r\nNO CARRIER\r\n");
    // Twenty seconds would have room for about three more rings, so silence here means the ringing
    // has ended.
    EXPECT_EQ(rig.say("", 20 * kSec), "");
}

TEST(PeerModemDial, NoEchoAnswersWithoutEchoEvenUnderE1)
{
    // Neither the reset nor an explicit E1 brings the echo back under this outcome, although the
    // commands and the dial are answered as usual.
    Rig rig(outcomes({Outcome{Outcome::NoEcho, 2400}}));
    EXPECT_EQ(rig.say("ATZ\r"), "\r\nOK\r\n");
    EXPECT_EQ(rig.say("AT E1 M1 Q0 V1 X4\r"), "\r\nOK\r\n");
    EXPECT_EQ(rig.dial(), "\r\nCONNECT 2400\r\n");
}

TEST(PeerModemDial, DialWhileACallStandsIsAnError)
{
    Rig rig;
    rig.callandescape();
    // The refused dial leaves the standing call as it was.
    EXPECT_EQ(rig.say("ATDT5551234\r"), "ATDT5551234\r\r\nERROR\r\n");
    EXPECT_TRUE(rig.modem->online());
}

// The modem answers at the speed of the "AT" that addresses it.
TEST(PeerModemSpeed, AnswersAtTheSpeedOfTheAT)
{
    Rig rig;
    for (std::int32_t speed : {2400, 9600, 300, 19200, 1200}) {
        // Every speed differs from the one before, the first from the starting 1200, so the modem
        // has to change each time. The "A" must come back intact too, which means the new speed is
        // in force before its echo is sent.
        rig.pc.a.setspeed(speed);
        EXPECT_EQ(rig.say("ATZ\r"), "ATZ\r\r\nOK\r\n") << speed;
        EXPECT_EQ(rig.pc.b.speed(), speed);
    }
}

TEST(PeerModemSpeed, GarbledBytesAreNotAnAT)
{
    Rig rig;
    rig.pc.a.setspeed(4800);
    // The PC is at 4800 while the modem still listens at 1200. The "x" is garbled both as input
    // and as echo; the "A" makes the modem change over, and everything from there on is right.
    std::string got = rig.say("xAT\r");
    // Guards the index and the substr below against a reply that is too short.
    ASSERT_GE(got.size(), 4u);
    EXPECT_NE(got[0], 'x');  // came in at the old speed
    EXPECT_EQ(got.substr(1), "AT\r\r\nOK\r\n");
}

struct FollowCase {
    bool follow;
    std::int32_t after;  // the DTE end's speed after CONNECT
};

void PrintTo(const FollowCase &f, std::ostream *os) { *os << (f.follow ? "follows" : "keeps"); }

class PeerModemFollowSpeed : public ::testing::TestWithParam<FollowCase> {};

TEST_P(PeerModemFollowSpeed, AfterConnect)
{
    ModemSetup s = outcomes({Outcome{Outcome::Connect, 14400}});
    s.followspeed = GetParam().follow;
    Rig rig(s);
    // The modem's line end takes the speed of the connection, so the far party must match it or
    // the data below would arrive garbled.
    rig.tel.b.setspeed(14400);
    EXPECT_EQ(rig.dial(), "ATDT9,5551234\r\r\nCONNECT 14400\r\n");  // at the old speed
    EXPECT_EQ(rig.pc.b.speed(), GetParam().after);
    EXPECT_EQ(rig.tel.a.speed(), 14400);
    // Brings the PC to whatever speed the modem's DTE end now has; in the case that keeps the
    // speed this changes nothing.
    rig.pc.a.setspeed(GetParam().after);
    rig.far.take();
    // When the speed is kept, the PC's side runs at 1200 and the line at 14400, and the modem
    // still passes the bytes on intact.
    rig.say("data");
    EXPECT_EQ(rig.far.take(), "data");
}

INSTANTIATE_TEST_SUITE_P(Modem, PeerModemFollowSpeed, ::testing::Values(FollowCase{false, 1200}, FollowCase{true, 14400}));

TEST(PeerModemData, PassesBytesBothWaysOnlyWhileOnline)
{
    Rig rig;
    rig.dial();
    rig.far.type("\r\n50790 *");
    rig.clock.runfor(kSec);
    EXPECT_EQ(rig.term.take(), "\r\n50790 *");
    // In data mode there is no local echo: the bytes reach the far party and nothing else.
    rig.say("*%");
    EXPECT_EQ(rig.far.take(), "*%");

    // In command mode during a call, the far party's bytes are dropped.
    Rig escaped;
    escaped.callandescape();
    escaped.far.type("lost");
    escaped.clock.runfor(kSec);
    EXPECT_EQ(escaped.term.take(), "");
}

TEST(PeerModemLines, CtsAndDsrAtPowerOnDcdWhileConnected)
{
    Rig rig;
    // CTS and DSR are up before the clock has moved at all.
    EXPECT_EQ(rig.pc.a.farlines(), peer::kCts | peer::kDsr);
    EXPECT_EQ(rig.tel.b.farlines() & peer::kDcd, 0);
    rig.dial();
    EXPECT_EQ(rig.pc.a.farlines(), peer::kCts | peer::kDsr | peer::kDcd);
    EXPECT_EQ(rig.tel.b.farlines() & peer::kDcd, peer::kDcd);
}

TEST(PeerModemLines, DsrLateOrNever)
{
    ModemSetup late;
    late.dsrdelay = 2 * kSec;
    Rig a(late);
    // One nanosecond short of the delay DSR is still down; at exactly two seconds it is up.
    a.clock.runto(2 * kSec - 1);
    EXPECT_EQ(a.pc.a.farlines(), peer::kCts);
    a.clock.runto(2 * kSec);
    EXPECT_EQ(a.pc.a.farlines(), peer::kCts | peer::kDsr);

    ModemSetup never;
    never.dsrnever = true;
    Rig b(never);
    b.clock.runfor(60 * kSec);
    EXPECT_EQ(b.pc.a.farlines(), peer::kCts);
    // The modem takes commands whether or not it ever raises DSR.
    EXPECT_EQ(b.say("AT\r"), "AT\r\r\nOK\r\n");
}

// With hardware flow control a character for the PC starts only while the
// PC raises RTS: a drop stops the output after the character under way,
// and the rest follows when RTS comes back. Without it RTS does not count.
TEST(PeerModemLines, RtsHoldsTheOutputUnderFlowControl)
{
    const Nanos chr = peer::chartime(1200);
    ModemSetup flow;
    flow.rtscts = true;
    Rig rig(flow);
    rig.pc.a.setlines(peer::kDtrOut | peer::kRtsOut);
    EXPECT_EQ(rig.say("AT\r"), "AT\r\r\nOK\r\n");

    rig.term.type("AT\r");
    // The three characters arrive after 1, 2 and 3 character times and each is echoed from then
    // on. At 3.5 character times the echo of the CR is therefore half sent, and the result waits
    // behind it.
    rig.clock.runfor(3 * chr + chr / 2);  // the echo of the CR under way
    rig.pc.a.setlines(peer::kDtrOut);
    rig.clock.runfor(2 * kSec);
    // The CR was finished, the result held back. Taking the text also empties the list of arrival
    // times, on which the count of six below relies.
    EXPECT_EQ(rig.term.take(), "AT\r");
    rig.pc.a.setlines(peer::kDtrOut | peer::kRtsOut);
    Nanos back = rig.clock.now();
    rig.clock.runfor(kSec);
    ASSERT_EQ(rig.term.times.size(), 6u);
    EXPECT_EQ(rig.term.times.back() - back, 6 * chr);  // straight on, one character time apart
    EXPECT_EQ(rig.term.take(), "\r\nOK\r\n");

    Rig plain;  // RTS never raised
    EXPECT_EQ(plain.say("AT\r"), "AT\r\r\nOK\r\n");
}

TEST(PeerModemLines, FarHangUpGivesNoCarrier)
{
    Rig rig;
    // Carrier has to be raised here first, since a later setlines(0) with no line up would be no
    // change and would not reach the modem. The test on DCD keeps the far party from raising
    // carrier again when the modem drops its own.
    rig.tel.b.onlines = [&] {
        if (rig.tel.b.farlines() & peer::kDcd) rig.tel.b.setlines(peer::kDcd);  // the far party answers
    };
    rig.dial();
    rig.clock.runfor(3 * kSec);
    rig.tel.b.setlines(0);
    rig.clock.runfor(kSec);
    // Nothing but the result may have come in the seconds before the far end hung up.
    EXPECT_EQ(rig.term.take(), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(rig.modem->online());
    EXPECT_EQ(rig.pc.a.farlines() & peer::kDcd, 0);
    EXPECT_EQ(rig.tel.b.farlines() & peer::kDcd, 0);
    EXPECT_EQ(rig.say("AT\r"), "AT\r\r\nOK\r\n");
}

TEST(PeerModemLines, FarHangUpUnderV0)
{
    Rig rig;
    rig.tel.b.onlines = [&] {
        if (rig.tel.b.farlines() & peer::kDcd) rig.tel.b.setlines(peer::kDcd);
    };
    // Numeric results also cover the loss of a standing call: 5 for the connection at 1200, then a
    // bare "3\r" for NO CARRIER.
    rig.say("ATV0\r");
    EXPECT_EQ(rig.dial(), "ATDT9,5551234\r5\r");
    rig.tel.b.setlines(0);
    rig.clock.runfor(kSec);
    EXPECT_EQ(rig.term.take(), "3\r");
}

// One escape attempt: the silence before the first "+", the gaps between
// the "+"s and what follows the third.
struct EscapeCase {
    const char *name;
    const char *settings;  // typed before the dial
    Nanos before;          // silence before the first "+"
    Nanos gap1, gap2;      // before the second and the third
    const char *after;     // typed `afterat` after the third, "" for nothing
    Nanos afterat;
    // If false, the call stays in data mode and no OK comes.
    bool escapes;
    const char *reply;     // what comes back to the terminal
};

// S12 counts fiftieths of a second: the default 50 is 1 s, 25 is 500 ms, 100 is 2 s. That time is
// the least silence before the first "+" and after the third, and also the longest gap between
// them. With 25, gaps of 400 ms pass and one of 600 ms fails; with 100, a silence of 1500 ms is
// too short but a gap of 1500 ms passes. S2 holds the code of the escape character, so 47 turns
// "+" into plain data.
const EscapeCase kEscapes[] = {
    {"guard times kept", "", 1500 * kMs, 300 * kMs, 300 * kMs, "", 0, true, "\r\nOK\r\n"},
    {"as the hang-up sends them", "", 4 * kSec, 950 * kMs, 950 * kMs, "", 0, true, "\r\nOK\r\n"},
    {"plus signs back to back", "", 1500 * kMs, kMs, kMs, "", 0, true, "\r\nOK\r\n"},
    {"too little silence before", "", 800 * kMs, 300 * kMs, 300 * kMs, "", 0, false, ""},
    {"second plus too late", "", 1500 * kMs, 1100 * kMs, 300 * kMs, "", 0, false, ""},
    {"third plus too late", "", 1500 * kMs, 300 * kMs, 1100 * kMs, "", 0, false, ""},
    {"a byte inside the guard after", "", 1500 * kMs, 300 * kMs, 300 * kMs, "x", 900 * kMs, false, ""},
    {"a fourth plus", "", 1500 * kMs, 300 * kMs, 300 * kMs, "+", 500 * kMs, false, ""},
    {"a byte after the guard", "", 1500 * kMs, 300 * kMs, 300 * kMs, "x", 1100 * kMs, true, "\r\nOK\r\nx"},
    {"shorter S12", "ATS12=25\r", 600 * kMs, 400 * kMs, 400 * kMs, "", 0, true, "\r\nOK\r\n"},
    {"shorter S12 gap too long", "ATS12=25\r", 600 * kMs, 600 * kMs, 400 * kMs, "", 0, false, ""},
    {"longer S12 silence too short", "ATS12=100\r", 1500 * kMs, 300 * kMs, 300 * kMs, "", 0, false, ""},
    {"longer S12", "ATS12=100\r", 2500 * kMs, 1500 * kMs, 300 * kMs, "", 0, true, "\r\nOK\r\n"},
    {"S12 0 drops the timing", "ATS12=0\r", kMs, kMs, kMs, "", 0, true, "\r\nOK\r\n"},
    {"another escape character", "ATS2=47\r", 1500 * kMs, 300 * kMs, 300 * kMs, "", 0, false, ""},
};

// googletest finds these through the argument's namespace and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const EscapeCase &e, std::ostream *os) { *os << e.name; }
void PrintTo(const Exchange &e, std::ostream *os) { *os << e.name; }
void PrintTo(const DialCase &d, std::ostream *os) { *os << d.name; }

class PeerModemEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PeerModemEscapes, Sequence)
{
    const EscapeCase &e = GetParam();
    Rig rig;
    rig.say(e.settings);
    rig.dial();
    // "abc" takes 25 ms of the 100, so the real silence before the first "+" is about 75 ms longer
    // than `before`. The 800 ms case becomes 875 ms, still under the one second needed.
    rig.say("abc", 100 * kMs);
    rig.clock.runfor(e.before);
    rig.term.type("+");
    rig.key(e.gap1, '+');
    rig.key(e.gap2, '+');
    Nanos third = rig.clock.now();
    if (*e.after) rig.term.typeat(third + e.afterat, e.after);
    // Three seconds cover the longest guard time in the table, 2 s, and the reply after it.
    rig.clock.runto(third + 3 * kSec);
    EXPECT_EQ(rig.term.take(), e.reply);
    // Compares the first six bytes only, as a fourth "+" or an "x" may follow. Taking the text
    // also clears it for the check of ATH0 as data below.
    EXPECT_EQ(rig.far.take().substr(0, 6), "abc+++");  // the plus signs reach the far party
    // An escape changes the mode, not the call: the modem is online whether or not it worked.
    EXPECT_TRUE(rig.modem->online());
    if (e.escapes) {
        // The two branches tell command mode from data mode by behaviour: ATH0 is either carried
        // out, which drops DCD on both sides, or passed to the far party as text.
        EXPECT_EQ(rig.say("ATH0\r"), "ATH0\r\r\nOK\r\n");
        EXPECT_FALSE(rig.modem->online());
        EXPECT_EQ(rig.pc.a.farlines() & peer::kDcd, 0);
        EXPECT_EQ(rig.tel.b.farlines() & peer::kDcd, 0);
    } else {
        EXPECT_EQ(rig.say("ATH0\r"), "");  // still data
        EXPECT_EQ(rig.far.take(), "ATH0\r");
    }
}

INSTANTIATE_TEST_SUITE_P(Modem, PeerModemEscapes, ::testing::ValuesIn(kEscapes), CaseName());

TEST(PeerModemEscape, OkComesOneGuardTimeAfterTheThirdPlus)
{
    Rig rig;
    rig.dial();
    rig.clock.runfor(2 * kSec);
    rig.term.take();
    rig.term.type("+++");
    // The guard time starts when the third "+" has fully arrived, three characters or 25 ms after
    // typing began.
    Nanos third = rig.clock.now() + 3 * peer::chartime(1200);
    rig.clock.runto(third + kSec - 1);
    EXPECT_EQ(rig.term.rx, "");
    rig.clock.runfor(kSec);
    EXPECT_EQ(rig.term.rx, "\r\nOK\r\n");
    // front() on an empty list would be undefined, so the test stops here if nothing came.
    ASSERT_FALSE(rig.term.times.empty());
    EXPECT_GE(rig.term.times.front(), third + kSec);
}

TEST(PeerModemEscape, ResetDuringACallHangsUp)
{
    Rig rig;
    rig.callandescape();
    // The hang-up that comes with the reset is answered by OK alone, with no NO CARRIER.
    EXPECT_EQ(rig.say("ATZ\r"), "ATZ\r\r\nOK\r\n");
    EXPECT_FALSE(rig.modem->online());
    EXPECT_EQ(rig.tel.b.farlines() & peer::kDcd, 0);
}

TEST(PeerModemHeard, EveryByteFromTheDte)
{
    Rig rig;
    rig.say("ATZ\r");
    rig.dial("ATDT5551234\r");
    rig.say("*%");
    // Commands and call data are recorded alike, in order and with their CRs; the modem's own
    // replies are not part of it.
    EXPECT_EQ(rig.modem->heard(), "ATZ\rATDT5551234\r*%");
}

// For a text that must be refused, `kind` and `speed` are fillers and are not compared.
struct OutcomeText {
    const char *text;
    bool ok;
    Outcome::Kind kind;
    std::int32_t speed;
};

// "connect" needs a speed above 0 or "none", while "no-echo" may go without one and then gets
// 1200. Matching is exact: a capital letter, a trailing "x" or an empty text is refused.
const OutcomeText kOutcomeTexts[] = {
    {"connect:1200", true, Outcome::Connect, 1200},
    {"connect:14400", true, Outcome::Connect, 14400},
    {"connect:7200", true, Outcome::Connect, 7200},
    {"connect:none", true, Outcome::ConnectNoSpeed, 0},
    {"busy", true, Outcome::Busy, 1200},
    {"no-answer", true, Outcome::NoAnswer, 1200},
    {"no-carrier", true, Outcome::NoCarrier, 1200},
    {"no-dialtone", true, Outcome::NoDialtone, 1200},
    {"error", true, Outcome::Error, 1200},
    {"silent", true, Outcome::Silent, 1200},
    {"no-echo", true, Outcome::NoEcho, 1200},
    {"no-echo:9600", true, Outcome::NoEcho, 9600},
    {"manual", true, Outcome::Manual, 0},
    {"chatter", true, Outcome::Chatter, 1200},
    {"connect:", false, Outcome::Connect, 0},
    {"connect:12x", false, Outcome::Connect, 0},
    {"connect:0", false, Outcome::Connect, 0},
    {"connect", false, Outcome::Connect, 0},
    {"Busy", false, Outcome::Connect, 0},
    {"", false, Outcome::Connect, 0},
};

TEST(PeerModemOutcome, Parse)
{
    for (const OutcomeText &t : kOutcomeTexts) {
        // No text yields -7, so a parse that succeeds but forgets to set the speed is caught, also
        // for words such as "busy" that must give the default 1200.
        Outcome o{Outcome::Connect, -7};
        EXPECT_EQ(peer::parseoutcome(t.text, o), t.ok) << t.text;
        if (!t.ok) continue;
        EXPECT_EQ(o.kind, t.kind) << t.text;
        EXPECT_EQ(o.speed, t.speed) << t.text;
    }
}

}  // namespace
