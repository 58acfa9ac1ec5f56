// Ctrl-Break pressed during a call, in each phase after the port is open:
// the call ends within about a second with "Call broken off." and status
// 130, the modem hung up (DTR dropped; the escape and the hang-up commands
// to a modem that ignores DTR), the port as the program found it, and the
// difference file whole. A DOS without the program's handlers would end
// it at its next console write with the modem online.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/call_fixture.h"

namespace {

using namespace calltest;

const std::string kBroken = "\n Call broken off.";
const std::string kOld = "97-12-07 10:00:14    12.125s     0.00\r\n";  // the record there before

struct Phase {
    const char *name;
    double at;            // Ctrl-Break, seconds after power-on
    std::string reached;  // what the output shows by then; empty: nothing in particular
    int records;          // whole records in the file afterwards
    double held = 0;      // seconds the break waits for what must go out whole
};

// One call of krondal with pulses, a record, the clocks set: the header
// lines until 26 s, the record's line at 27 s, the clocks set at 29 s, the
// comparison at 30 s, pulses until the service hangs up after 75 s, then
// the hang-up. krondalb's port is ready at once, three seconds earlier.
#ifdef KRONDALB
constexpr int kEarlier = 3;
#else
constexpr int kEarlier = 0;
#endif

// The line of the service's second `sec`, as printed.
std::string second(int sec) { return "17:00:" + std::to_string(sec - kEarlier) + " 00 0 +.1"; }

std::vector<Phase> phases()
{
    std::vector<Phase> v;
    if (!kEarlier) v.push_back({"initialising the port", 2, "", 1});
    v.push_back({"dialling", 9, "", 1});
    v.push_back({"header", 20, second(20), 1});
    v.push_back({"waiting for the record's line", 26.5, second(26), 1});
    v.push_back({"clock setting", 28.5, "\n count=1 osec=" + std::to_string(28 - kEarlier), 2});
    // Right after the set: what it left goes on file all the same.
    v.push_back({"comparison", 29.5, "\n CMOS clock set.", 3});
    v.push_back({"pulses", 40, second(40), 3});
    // Amid the escape: it goes out whole, its third "+" at 99.2 s.
    v.push_back({"hang-up", 98, "\n Send +++ to Modem.", 3, 1.25});
    return v;
}

Call broken(diftest::Disk &disk, const Phase &p, std::vector<std::string> more = {})
{
    disk.put("krondal.dif", kOld);
    std::vector<std::string> args{"--ctrl-break", std::to_string(p.at - kEarlier)};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {"--", "-d"});
    return run(disk, args, cfgfile("T555", "1ebysan"));
}

TEST(CallBreak, EndsTheCallInEveryPhaseWithTheLineHungUp)
{
    for (const Phase &p : phases()) {
        SCOPED_TRACE(p.name);
        diftest::Disk disk;
        Call c = broken(disk, p);
        EXPECT_EQ(c.r.status, 130);
        EXPECT_FALSE(c.r.aborted);
        EXPECT_TRUE(c.r.out.ends_with(kBroken)) << c.r.out.substr(c.r.out.size() > 300 ? c.r.out.size() - 300 : 0);
        if (!p.reached.empty()) {
            EXPECT_NE(c.r.out.find(p.reached), std::string::npos) << c.r.out;
        }
        // Promptly: the next tick sees it, then DTR is down for a second.
        EXPECT_GT(c.seconds, p.at - kEarlier + 0.9);
        EXPECT_LT(c.seconds, p.at - kEarlier + p.held + 1.2);
        EXPECT_FALSE(c.modemonline);
        EXPECT_FALSE(c.serviceup);
        EXPECT_EQ(c.portlines, 0);  // DTR, RTS and OUT2 as at power-on
        // No hang-up commands: the modem hung up when DTR dropped.
        EXPECT_EQ(c.sent.find("ATH0"), std::string::npos) << c.sent;
        std::string dif = disk.get("krondal.dif");
        EXPECT_TRUE(dif.starts_with(kOld)) << dif;
        std::vector<Record> r = records(dif);
        EXPECT_EQ(r.size(), static_cast<std::size_t>(p.records)) << dif;
        EXPECT_TRUE(dif.ends_with("\r\n")) << dif;
        // The last record after a set is what the set left: the next
        // call's rate starts from it. Taken right after the set, against
        // the service's time then (the set line's second and the time since
        // its marker), it is the clock's own difference: within the set's
        // half tick, and what the machine knows to the reading's measure (a
        // tick edge's time with its hundredths cut off, and the tick's share).
        if (r.size() == 3) {
            EXPECT_NEAR(r[2].comp, 0.0, kSetSlack) << dif;
            EXPECT_GE(r[2].comp, c.dos - 0.0105) << dif;
            EXPECT_LE(r[2].comp, c.dos + 0.002) << dif;
            EXPECT_LE(std::abs(r[2].cmos), 1.0) << dif;
            EXPECT_EQ(r[2].time, r[1].time) << dif;
        }
    }
}

// A modem set to ignore DTR keeps its carrier: it gets the escape and the
// hang-up commands, and the call still ends broken off.
TEST(CallBreak, ModemThatIgnoresDtrGetsTheHangUpCommands)
{
    diftest::Disk disk;
    Call c = broken(disk, {"header", 20, "", 1}, {"--modem-ignores-dtr"});
    EXPECT_EQ(c.r.status, 130);
    EXPECT_TRUE(c.r.out.ends_with(kBroken + "\n Send +++ to Modem.\n Send ATH0 to Modem.\n send ATZ to Modem."))
        << c.r.out;
    EXPECT_TRUE(c.sent.ends_with("+++ATH0\rATZ\r")) << c.sent;
    EXPECT_EQ(c.sent.find('%'), std::string::npos);
    EXPECT_FALSE(c.modemonline);
    EXPECT_EQ(c.portlines, 0);
}

// A modem that ignores DTR while the service keeps sending: what the
// receiver holds unread comes first after the escape, a "+" of the
// service's lines among it on a UART or an emulator that keeps it. The
// command still waits out the modem's guard time, so the escape holds.
TEST(CallBreak, ModemThatIgnoresDtrIsHungUpWhateverTheReceiverHolds)
{
    for (const char *rx : {"8250", "fifo", "held"}) {
        SCOPED_TRACE(rx);
        diftest::Disk disk;
        Call c = broken(disk, {"header", 20, "", 1}, {"--modem-ignores-dtr", "--uart", rx});
        EXPECT_EQ(c.r.status, 130);
        EXPECT_FALSE(c.modemonline);
        EXPECT_FALSE(c.serviceup);
        EXPECT_EQ(count(c.sent, "+++ATH0\r"), 1) << c.sent;
        EXPECT_EQ(c.portlines, 0);
    }
}

// A break while the hang-up runs drops DTR; a modem that ignores it (and
// shows DCD all the time, so that the program cannot tell it hung up) gets
// the rest of the hang-up, nothing of it twice. The escape goes out whole,
// once, with its guard times, wherever the break comes in it: a "+" of a
// cut escape would go to the service as data, and a second escape behind
// it would be more than three. A break after the hang-up is done changes
// nothing: the call ended as it would have. The "%" goes out at 93.2 s,
// the escape's "+"s at 97.2, 98.2 and 99.2 s, the hang-up command at
// 100.2 s and the reset at 101.2 s.
TEST(CallBreak, DuringTheHangUpNothingIsSentTwice)
{
    struct Case {
        const char *name;
        double at;
        int status;
    };
    const Case cases[] = {{"before the escape", 96.5, 130},       {"after the first +", 97.5, 130},
                          {"after the second +", 98.5, 130},      {"after the third +", 99.25, 130},
                          {"in the escape's guard time", 99.8, 130}, {"after the hang-up command", 101, 130},
                          {"hang-up done", 102.6, 0}};
    const std::vector<std::string> modems[] = {{"--modem-ignores-dtr", "--modem-dcd-always", "--uart", "held"}, {}};
    for (const std::vector<std::string> &modem : modems) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(k.name) + (modem.empty() ? ", the modem follows DTR" : ", the modem ignores DTR"));
            diftest::Disk disk;
            Call c = broken(disk, {k.name, k.at, "", 3}, modem);
            EXPECT_EQ(c.r.status, k.status) << c.r.out;
            EXPECT_EQ(c.r.out.ends_with(kBroken) || c.r.out.find(kBroken + "\n") != std::string::npos, k.status != 0)
                << c.r.out;
            EXPECT_FALSE(c.modemonline);
            std::string hup = c.sent.substr(c.sent.find('%'));
            EXPECT_EQ(count(hup, "%"), 1) << hup;
            EXPECT_LE(count(hup, "ATH0"), 1) << hup;
            EXPECT_LE(count(hup, "ATZ"), 1) << hup;
            // One escape or none (the modem hung up by the drop before it).
            int pluses = count(hup, "+");
            EXPECT_TRUE(pluses == 0 || (pluses == 3 && count(hup, "+++") == 1)) << hup;
            if (!modem.empty()) {
                EXPECT_EQ(count(hup, "+++ATH0\r"), 1) << hup;
            }
            EXPECT_EQ(c.portlines, 0);
        }
    }
}

// A break at a prompt acts at once, whether the user has typed nothing or
// the start of an answer: DOS's line read would hold it until the Enter of
// the line (at 40 s), on every DOS the machine options stand for.
TEST(CallBreak, AtAPromptActsAtOnce)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string cfg;
        std::string prompt;
    };
    const Case cases[] = {
        {"try again", {"--modem", "busy", "--ctrl-break", "15"}, cfgfile("T555", "1ebnsam"), "\n Ans=    "},
        {"manual dialling", {"--modem", "manual", "--ctrl-break", "15"}, cfgfile("m555", "1ebnsan"),
         " y <return> if connected, n <return> otherwise\n"},
    };
    struct Typing {
        const char *name;
        std::vector<std::string> args;
    };
    const Typing typings[] = {{"nothing typed", {}}, {"y typed", {"--typed-at", "13"}}};
    const std::vector<std::string> machines[] = {{}, {"--dos", "freedos"}, {"--ignore-sets", "dos,cmos"}};
    for (const Case &k : cases) {
        for (const Typing &t : typings) {
            for (const std::vector<std::string> &machine : machines) {
                SCOPED_TRACE(std::string(k.name) + ", " + t.name + (machine.empty() ? "" : ", " + machine[0] + " " + machine[1]));
                diftest::Disk disk;
                std::vector<std::string> args = k.args;
                args.insert(args.end(), {"--input-at", "40"});
                args.insert(args.end(), t.args.begin(), t.args.end());
                args.insert(args.end(), machine.begin(), machine.end());
                Call c = run(disk, args, k.cfg, "y\n");
                EXPECT_EQ(c.r.status, 130);
                EXPECT_TRUE(c.r.out.ends_with(k.prompt + kBroken)) << c.r.out;
                EXPECT_GT(c.seconds, 15.9);
                EXPECT_LT(c.seconds, 16.2);
                EXPECT_EQ(c.portlines, 0);
            }
        }
    }
}

// What the user types at a prompt is read key by key, edited as DOS's own
// line read edits it: a key rubbed out with Backspace is not the answer,
// and an answer typed before the prompt waits for it.
TEST(CallBreak, AnswerTypedKeyByKeyIsEditedAsDosEditsALine)
{
    struct Case {
        const char *name;
        std::string input;
        bool connected;
    };
    for (const Case &k : {Case{"yes", "y\n", true}, Case{"yes rubbed out", "y\bn\n", false},
                          Case{"no rubbed out", "n\b\by\n", true}, Case{"an empty line", "\n", false}}) {
        SCOPED_TRACE(k.name);
        Call c = run({"--modem", "manual", "--typed-at", "1", "--input-at", "5"}, cfgfile("m555", "1ebnsan"), k.input);
        EXPECT_EQ(c.r.out.find("\n Computer clock set.") != std::string::npos, k.connected) << c.r.out;
    }
}

// A call dialled by hand sends the modem nothing, also when broken off.
TEST(CallBreak, CallDialledByHandOnlyDropsDtr)
{
    diftest::Disk disk;
    Call c = run(disk, {"--modem", "manual", "--ctrl-break", "12", "--modem-ignores-dtr"}, cfgfile("m555", "1ebnsan"),
                 "y\n");
    EXPECT_EQ(c.r.status, 130);
    EXPECT_TRUE(c.r.out.ends_with(kBroken)) << c.r.out;
    EXPECT_EQ(c.echoes().find('+'), std::string::npos) << c.sent;
    EXPECT_EQ(c.portlines, 0);
}

// The break before the port is open, with DOS's own handlers: DOS ends the
// program at its first console call, before anything was sent.
TEST(CallBreak, BeforeThePortIsOpenDosEndsTheProgram)
{
    diftest::Disk disk;
    Call c = run(disk, {"--ctrl-break", "0"}, cfgfile("T555", "1ebnsan"));
    EXPECT_EQ(c.r.status, 0);
    EXPECT_EQ(c.r.out, "^C\r\n");
    EXPECT_EQ(c.sent, "");
    EXPECT_EQ(c.portlines, 0);
}

}  // namespace
