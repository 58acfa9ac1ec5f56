// Breaks on FreeDOS in QEMU, keys pressed through QEMU's monitor at
// moments chosen from what dorpsim has heard, each followed in the same
// boot by a call that connects and sets the clock, and a DOS command: the
// modem was hung up and the break vectors put back. QEMU's serial line on
// a socket carries no DTR and shows DCD all the time, so the escape and
// the hang-up command are all there is to hang up with, and what the
// service sends while the program does not read waits for it, in order.
// tests/dos/dos_freedos_break_btest.cpp compiles this file again for KRONDALB.COM.
#include <functional>

#include "tests/support/dos_fixture.h"
#include "tests/support/freedos.h"

namespace {

using namespace dostest;

using freedos::kNumber;
const std::string kBroken = "\n Call broken off.";

// What dorpsim heard from the program so far, as its progress lines give
// it (CR as \r).
std::string heard(const Dorpsim &d)
{
    std::string out = d.out(), s;
    for (std::size_t at = out.find("sent "); at != std::string::npos; at = out.find("\nsent ", at + 1)) {
        std::size_t from = out[at] == '\n' ? at + 6 : at + 5, nl = out.find('\n', from);
        if (nl == std::string::npos) break;
        s += out.substr(from, nl - from);
    }
    return s;
}

// The part of it that the program's call `n` (from 1) sent: from its
// configuration command to the next one.
std::string call(const std::string &h, int n)
{
    const std::string cfg = "AT E1 M1 Q0 V1 X4";
    std::size_t at = std::string::npos, from = 0;
    for (int i = 0; i < n; ++i) {
        at = h.find(cfg, from);
        if (at == std::string::npos) return "";
        from = at + 1;
    }
    std::size_t end = h.find(cfg, at + 1);
    return h.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

int markers(const std::string &s)
{
    int n = 0;
    for (char c : s) n += c == '*' || c == '#';
    return n;
}

// One boot: dorpsim with `dorpargs` on COM1, the configurations `cfgs`,
// the batch of `batch`, and `keys`, called with what dorpsim has heard
// about every 100 ms, pressing keys on the session. What it heard in all
// is kept in HEARD.TXT.
std::string boot(const fs::path &dir, std::vector<std::string> dorpargs, const freedos::Files &cfgs,
                 const std::function<void(freedos::Session &)> &batch,
                 const std::function<void(freedos::Session &, const std::string &)> &keys, int seconds)
{
    dorpargs.push_back("--progress");
    return freedos::boot(
        dir, dorpargs, cfgs,
        [&](freedos::Session &s) {
            batch(s);
            s.line("echo after >AFTER.TXT");
        },
        seconds, [&](freedos::Session &s, const Dorpsim &dorp) { keys(s, heard(dorp)); },
        [&](const Dorpsim &dorp) { std::ofstream(dir / "HEARD.TXT", std::ios::binary) << heard(dorp); });
}

class DosFreedosBreak : public freedos::Played {
protected:
    void SetUp() override
    {
        freedos::Played::SetUp();
        if (s_) heard_ = proc::slurp(s_->dir() / "HEARD.TXT");
    }
    std::string told() const override { return proc::slurp(s_->dir() / "HEARD.TXT"); }
    // A call that connected, set the clocks and hung up, after the breaks.
    void connectsandsets(const std::string &tag)
    {
        std::string out = untext(s_->out(tag));
        EXPECT_EQ(s_->status(tag), 0) << out;
        EXPECT_NE(out.find("\n modem answer= CONNECT"), std::string::npos) << out;
        EXPECT_EQ(calltest::count(out, "\n Computer clock set.\n CMOS clock set."), 1) << out;
        EXPECT_NE(s_->get("AFTER.TXT").find("after"), std::string::npos);
    }
    void broken(const std::string &tag)
    {
        std::string out = untext(s_->out(tag));
        EXPECT_EQ(s_->status(tag), 130) << out;
        EXPECT_NE(out.find(kBroken), std::string::npos) << out;
    }
    std::string heard_;
};

// Ctrl-C at the header's third marker; Ctrl-Break right after the set of
// the next call; then a call as usual.
const std::string kSet = calltest::cfgfile(kNumber, "1ebnsa");
const std::string kPlain = calltest::cfgfile(kNumber, "1ebnsn");
[[maybe_unused]] const bool kHeader = played::add("DosFreedosBreak.InTheHeaderAndRightAfterTheSet", [](const fs::path &dir) {
    int pressed = 0;
    return boot(dir, {"--calls", "1"}, {{"SET.CFG", kSet}, {"PLAIN.CFG", kPlain}},
                [](freedos::Session &s) {
                    s.line("copy PLAIN.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM -d", "A");
                    s.line("copy SET.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM -d", "C");
                    s.line("copy KRONDAL.DIF C.DIF >NUL");
                    s.line("copy PLAIN.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM -d", "B");
                },
                [pressed](freedos::Session &s, const std::string &h) mutable {
                    // The set comes right after the echo of the 14th marker:
                    // 11 in the header, the record's, two in sequence.
                    if (pressed == 0 && markers(call(h, 1)) >= 3) {
                        s.sendkey("ctrl-c");
                        pressed = 1;
                    } else if (pressed == 1 && markers(call(h, 2)) >= 14) {
                        s.sendkey("ctrl-pause");
                        pressed = 2;
                    }
                },
                170);
});

TEST_F(DosFreedosBreak, InTheHeaderAndRightAfterTheSet)
{
    // The escape held: the hang-up command went to the modem, not to the
    // service, and the next calls found the modem on the hook.
    broken("A");
    std::string a = call(heard_, 1);
    EXPECT_EQ(calltest::count(a, "+++"), 1) << a;
    EXPECT_EQ(calltest::count(a, "ATH0"), 1) << a;
    EXPECT_EQ(a.find('%'), std::string::npos) << a;

    // What the set left is on file after the record made before it.
    broken("C");
    std::string c = untext(s_->out("C"));
    EXPECT_EQ(calltest::count(c, "\n Computer clock set.\n CMOS clock set."), 1) << c;
    EXPECT_EQ(c.find("Computer time="), std::string::npos) << c;
    std::string dif = s_->get("C.DIF");
    std::vector<calltest::Record> r = calltest::records(dif);
    ASSERT_EQ(r.size(), 2u) << dif;
    EXPECT_EQ(r[0].time, r[1].time) << dif;
    EXPECT_LE(r[0].comp, -kBehindBy + calltest::kTick) << dif;
    // Taken right after the set against the set line's second: the time
    // from its marker to the reading, a few ticks, and the set's half tick.
    EXPECT_GE(r[1].comp, -2 * calltest::kTick) << dif;
    EXPECT_LE(r[1].comp, 0.3) << dif;
    EXPECT_LE(std::abs(r[1].cmos), 1.0) << dif;

    connectsandsets("B");
}

// Ctrl-C at the question after a busy line; Ctrl-Break once the hang-up of
// the next call has sent the escape; then a call as usual.
const std::string kAsk = calltest::cfgfile(kNumber, "1ebnsnm");
[[maybe_unused]] const bool kPrompt = played::add("DosFreedosBreak.AtThePromptAndDuringTheHangUp", [](const fs::path &dir) {
    int pressed = 0;
    auto since = std::chrono::steady_clock::now();
    return boot(dir, {"--calls", "1", "--modem", "busy,connect:1200"}, {{"ASK.CFG", kAsk}, {"PLAIN.CFG", kPlain}},
                [](freedos::Session &s) {
                    s.line("copy ASK.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM -d", "E");
                    s.line("copy PLAIN.CFG KRONDAL.CFG >NUL");
                    s.run(kProgram + ".COM -d", "D");
                    s.run(kProgram + ".COM -d", "F");
                },
                [pressed, since](freedos::Session &s, const std::string &h) mutable {
                    std::string e = call(h, 1), d = call(h, 2);
                    std::size_t dial = e.find("ATDT");
                    if (pressed == 0 && dial != std::string::npos && e.find("\\r", dial) != std::string::npos) {
                        since = std::chrono::steady_clock::now();  // BUSY a second later, then the question
                        pressed = 1;
                    } else if (pressed == 1 && std::chrono::steady_clock::now() - since > std::chrono::seconds(4)) {
                        s.sendkey("ctrl-c");
                        pressed = 2;
                    } else if (pressed == 2 && d.find('%') != std::string::npos &&
                               d.find("+++", d.find('%')) != std::string::npos) {
                        s.sendkey("ctrl-pause");
                        pressed = 3;
                    }
                },
                170);
});

TEST_F(DosFreedosBreak, AtThePromptAndDuringTheHangUp)
{
    // At once, not after an Enter that never comes.
    broken("E");
    std::string e = untext(s_->out("E"));
    EXPECT_NE(e.find("\n Ans=    "), std::string::npos) << e;
    EXPECT_EQ(e.find("modem answer= CONNECT"), std::string::npos) << e;

    // The hang-up goes on from where it stood: nothing of it twice.
    broken("D");
    std::string d = call(heard_, 2);
    std::string hup = d.substr(std::min(d.find('%'), d.size()));
    EXPECT_EQ(calltest::count(hup, "%"), 1) << d;
    EXPECT_EQ(calltest::count(hup, "+"), 3) << d;
    EXPECT_EQ(calltest::count(hup, "ATH0"), 1) << d;

    connectsandsets("F");
}

}  // namespace
