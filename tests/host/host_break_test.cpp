// The host build broken off: every signal that ends a program, in each
// phase of a call after the port is open, one the caller left ignored,
// one that cannot be caught, a file-size limit reached, a console that
// takes no more output, and a line whose far end is gone at the hang-up.
// The calls run in the simulated world of virtual time: dorpsim's
// stand-ins play the modem and the service behind a simulated serial
// port and record what the modem heard and whether a drop of DTR hung it
// up; the world raises the signal in the program once its output shows
// the phase, and records the port's settings at its open (a port as the
// kernel leaves it: cooked, 9600 bit/s, HUPCL), at each set and at its
// close, with its exclusive flag, to compare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/host/uucplock.h"
#include "tests/support/hostcall.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using proc::Ended;
using proc::Process;
using proc::slurp;
using proc::tool;

// The escape and the hang-up as dorpsim's record shows them. The reset
// behind them may still be on its way when the program ends: its read
// ends at what the modem had said before.
const std::string kHangup = "+++ATH0\\r";
const std::string kEscaped = "\n Call broken off.\n Send +++ to Modem.\n Send ATH0 to Modem.\n send ATZ to Modem.";
const std::string kDropped = "call 1 modem hung up on the drop of DTR";
const std::string kIgnoresDtr = "--modem-ignores-dtr";

// The phases of a call a signal can come in, by what the program has printed.
struct Phase {
    const char *name, *when;
    bool online;  // a call stands: only a drop of DTR or the escape ends it
};
const Phase kPhases[] = {{"Dialling", "\n initialization complete.", false},
                         {"Header", "\n modem answer= CONNECT", true},
                         {"ClockSet", "\n Computer clock set.", true},
                         {"HangUp", "\n Start hangup, send %", false}};
void PrintTo(const Phase &p, std::ostream *os) { *os << p.name; }

// Every signal whose default ends a program and that it can catch, but
// the faults of its own (SIGSEGV and the like) and SIGPIPE (see
// ConsoleClosedEndsTheCallWithTheHangUp).
const std::string kSignals[] = {"SIGHUP",  "SIGINT",    "SIGQUIT", "SIGTERM", "SIGALRM",   "SIGUSR1",
                                "SIGUSR2", "SIGXCPU",   "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGIO",
                                "SIGPWR",  "SIGSTKFLT", "SIGRTMIN", "SIGRTMIN+5", "SIGRTMAX"};

int signum(const std::string &name)
{
    if (name == "SIGRTMIN") return SIGRTMIN;
    if (name == "SIGRTMAX") return SIGRTMAX;
    if (name.starts_with("SIGRTMIN+")) return SIGRTMIN + std::stoi(name.substr(9));
    if (name == "SIGIO") return SIGIO;
    for (int s = 1; s < NSIG; ++s)
        if (const char *a = ::sigabbrev_np(s); a && name == std::string("SIG") + a) return s;
    return 0;
}

// The world's record of the port: its settings at the open and the
// close (termios alone), each set between, and what the close left.
struct PortRecord {
    std::string open, close, after;
    std::vector<std::string> sets;
};
PortRecord portrecord(const fs::path &stats)
{
    PortRecord r;
    std::string text = slurp(stats);
    std::smatch m;
    std::regex line("(open|set|close) (iflag .* speed \\S+)( exclusive \\d)?( .*)?");
    for (std::sregex_iterator i(text.begin(), text.end(), line), end; i != end; ++i) {
        std::string kind = (*i)[1], settings = (*i)[2];
        if (kind == "open") r.open = settings;
        if (kind == "set") r.sets.push_back(settings);
        if (kind == "close") {
            r.close = settings;
            r.after = (*i)[3].str() + (*i)[4].str();
        }
    }
    return r;
}

bool hupcl(const std::string &settings)
{
    std::smatch m;
    return std::regex_search(settings, m, std::regex("cflag (\\d+)")) && (std::stoul(m[1], nullptr, 8) & 02000);
}

class HostBreak : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = hostcall::scratch("host_break_");
        ASSERT_TRUE(fs::exists(tool("krondal"))) << tool("krondal") << " is not built";
        ASSERT_TRUE(fs::exists(hostcall::simworld())) << hostcall::simworld() << " is not built";
        std::ofstream(dir_ / "clock") << "-2.5\n";
        std::ofstream(dir_ / "rtc") << "-3\n";
        std::ofstream(dir_ / "krondal.dif", std::ios::binary) << kOld;
        std::ofstream(dir_ / "krondal.cfg", std::ios::binary) << "T5551234\r\n1ebnsan\r\nm\r\n1 1\r\n";
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    std::map<std::string, std::string> env(const std::map<std::string, std::string> &world = {},
                                           const std::vector<std::string> &dorpopts = {}) const
    {
        std::map<std::string, std::string> vars = hostcall::simenv(dir_, dorpopts, world);
        vars.insert({{"TZ", hostcall::kZone},
                     {"KRONDAL_COM1", hostcall::kSimDevice},
                     {"KRONDAL_CLOCK", (dir_ / "clock").string()},
                     {"KRONDAL_RTC", (dir_ / "rtc").string()},
                     {"KRONDAL_LPT1", "/nonexistent"},
                     {"KRONDAL_LOCKDIR", dir_.string()}});
        return vars;
    }
    // What dorpsim's modem heard from the program.
    std::string heard() const
    {
        std::smatch m;
        std::string marks = slurp(dir_ / "marks");
        return std::regex_search(marks, m, std::regex("\ncall 1 modem heard (.*)\n")) ? m[1].str() : "";
    }
    bool droppedbydtr() const { return slurp(dir_ / "marks").find(kDropped) != std::string::npos; }
    double took() const
    {
        return hostcall::simcount(dir_ / "world", "virtual") - hostcall::simcount(dir_ / "world", "happening");
    }

    // The port as the program found it: the same settings at the close
    // as at the open, HUPCL on at every set while it was open (whatever
    // ends the program then, the last close drops DTR), and no longer
    // exclusive; and the files whole (the record before the set, and the
    // one of what it left).
    void expectleftasfound() const
    {
        PortRecord p = portrecord(dir_ / "world");
        ASSERT_FALSE(p.open.empty()) << slurp(dir_ / "world");
        EXPECT_EQ(p.open, p.close) << "the settings were not put back";
        EXPECT_EQ(p.after, " exclusive 0 dtr 0") << "the port was left exclusive, or DTR on";
        EXPECT_FALSE(p.sets.empty());
        for (const std::string &s : p.sets) EXPECT_TRUE(hupcl(s)) << "HUPCL off while the port was open: " << s;
        EXPECT_FALSE(fs::exists(dir_ / "port")) << "the port's exclusive flag outlived the call";
        EXPECT_FALSE(fs::exists(dir_ / host::lockname(hostcall::kSimDevice))) << "the lock outlived the call";
        std::string dif = slurp(dir_ / "krondal.dif");
        EXPECT_TRUE(std::regex_match(dif, std::regex(kOld + "([ 0-9]\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +-?\\d+\\.\\d+[dhms]"
                                                            " +-?\\d+\\.\\d+[dhms]\r\n){0,2}")))
            << dif;
        for (const char *f : {"clock", "rtc"}) {
            std::string text = slurp(dir_ / f);
            EXPECT_TRUE(std::regex_match(text, std::regex("-?\\d+(\\.\\d+)?\n"))) << f << ": " << text;
        }
    }

    // A signal right after the set: what it left is on file after the
    // record made before it, the clock against the service's time at the
    // reading (the set line's second and the time since its marker), as
    // the virtual clock's file holds it to the reading's measure: a tick
    // edge's time with its hundredths cut off, and the share of the tick.
    void expectsetkept() const
    {
        std::string dif = slurp(dir_ / "krondal.dif");
        std::regex rec("[ \\d]\\d-\\d\\d-\\d\\d (\\d\\d:\\d\\d:\\d\\d) +(-?\\d+\\.\\d+)s +-?\\d+\\.\\d+s\r\n");
        std::vector<std::smatch> r;
        for (std::sregex_iterator i(dif.begin() + kOld.size(), dif.end(), rec), end; i != end; ++i) r.push_back(*i);
        ASSERT_EQ(r.size(), 2u) << dif;
        EXPECT_EQ(r[0][1], r[1][1]) << dif;
        double left = std::stod(r[1][2]), clock = std::stod(slurp(dir_ / "clock"));
        EXPECT_NEAR(clock, 0.0, 0.0003);
        EXPECT_GE(left, clock - 0.0105) << dif;
        EXPECT_LE(left, clock + 0.002) << dif;
    }

    // A call of krondal (or `program`) that gets signal `sig` once it has
    // printed `when`.
    Ended call(const std::string &when, const std::string &sig, const std::vector<std::string> &dorpopts = {},
               const std::string &program = "krondal")
    {
        std::map<std::string, std::string> world;
        if (!sig.empty()) world = {{"SIMWORLD_EVENT", sig}, {"SIMWORLD_WHEN", "out:" + when}};
        Ended r = Process(dir_, {tool(program).string(), "-d"}, env(world, dorpopts), program)
                      .wait(std::chrono::seconds(60));
        EXPECT_NE(r.out.find(when), std::string::npos) << r.out;
        if (!sig.empty()) {
            EXPECT_GE(hostcall::simcount(dir_ / "world", "happening"), 0) << "no signal";
        }
        return r;
    }

    static inline const std::string kOld = "97-12-07 10:00:14    12.125s     0.00\r\n";
    fs::path dir_;
};

// A signal of each kind in each phase: the call ends with 128 and the
// signal's number, after the one second of DTR off that hangs the modem
// up; no escape follows (the modem shows no carrier any more).
class HostBreakSignal : public HostBreak, public ::testing::WithParamInterface<std::tuple<Phase, std::string>> {};

TEST_P(HostBreakSignal, EndsTheCallWithItsStatusByTheDropOfDtr)
{
    const auto &[phase, name] = GetParam();
    int sig = signum(name);
    ASSERT_NE(sig, 0) << name;
    Ended r = call(phase.when, name);
    EXPECT_EQ(r.status, 128 + sig) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("\n Call broken off.")) << r.out;
    EXPECT_GT(took(), 0.9);
    EXPECT_LT(took(), 1.5);
    std::string h = heard();
    if (phase.online) {
        EXPECT_TRUE(droppedbydtr()) << slurp(dir_ / "marks");
        EXPECT_EQ(h.find("+++"), std::string::npos) << h;
    }
    expectleftasfound();
    if (std::string(phase.name) == "ClockSet") expectsetkept();
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, HostBreakSignal, ::testing::Combine(::testing::ValuesIn(kPhases),
                                                                         ::testing::ValuesIn(kSignals)),
                         [](const auto &i) {
                             std::string n = std::string(std::get<0>(i.param).name) + std::get<1>(i.param);
                             std::erase(n, '+');
                             return n;
                         });

// krondalb drops DTR through the BIOS's port control, with the same end.
TEST_F(HostBreak, KrondalbEndsTheCallTheSameWay)
{
    for (const Phase &phase : {kPhases[1], kPhases[2]}) {
        SCOPED_TRACE(phase.name);
        Ended r = call(phase.when, "SIGQUIT", {}, "krondalb");
        EXPECT_EQ(r.status, 128 + SIGQUIT) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with("\n Call broken off.")) << r.out;
        EXPECT_TRUE(droppedbydtr()) << slurp(dir_ / "marks");
        EXPECT_EQ(heard().find("+++"), std::string::npos) << heard();
        expectleftasfound();
        if (std::string(phase.name) == "ClockSet") expectsetkept();
        fs::remove(dir_ / "marks");
        std::ofstream(dir_ / "krondal.dif", std::ios::binary | std::ios::trunc) << kOld;
    }
}

// A modem that ignores DTR and still shows carrier gets the escape and
// the hang-up commands: DTR a second, the guard times, the escape, the
// silence after it that the service's lines do not cut short, and the
// replies: six to seven seconds of virtual time from the signal to the end.
class HostBreakIgnoringDtr : public HostBreak, public ::testing::WithParamInterface<std::tuple<Phase, std::string>> {};

TEST_P(HostBreakIgnoringDtr, EndsTheCallWithTheEscape)
{
    const auto &[phase, name] = GetParam();
    Ended r = call(phase.when, name, {kIgnoresDtr});
    EXPECT_EQ(r.status, 128 + signum(name)) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(kEscaped)) << r.out;
    EXPECT_GT(took(), 5.5);
    EXPECT_LT(took(), 7.5);
    EXPECT_NE(heard().find(kHangup), std::string::npos) << heard();
    EXPECT_FALSE(droppedbydtr());
    expectleftasfound();
}

INSTANTIATE_TEST_SUITE_P(SomePhases, HostBreakIgnoringDtr,
                         ::testing::Values(std::make_tuple(kPhases[1], std::string("SIGINT")),
                                           std::make_tuple(kPhases[2], std::string("SIGHUP")),
                                           std::make_tuple(kPhases[1], std::string("SIGQUIT")),
                                           std::make_tuple(kPhases[2], std::string("SIGXFSZ"))),
                         [](const auto &i) { return std::string(std::get<0>(i.param).name) + std::get<1>(i.param); });

// Carrier lost (the service hung up): a modem that ignores DTR shows no
// carrier any more, and a break then sends it no escape.
TEST_F(HostBreak, BreakAfterTheCarrierIsLostSendsNoEscape)
{
    Ended r = call("\nNO CARRIER", "SIGINT", {"--service-fault", "carrier-lost:13", kIgnoresDtr});
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("\n Call broken off.")) << r.out;
    EXPECT_EQ(heard().find("+++"), std::string::npos) << heard();
    expectleftasfound();
}

TEST_F(HostBreak, NormalEndLeavesThePortAsFound)
{
    Ended r = call("\n Send ATH0 to Modem.", "");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("\n Hangup Completed.")) << r.out;
    EXPECT_NE(heard().find(kHangup), std::string::npos) << heard();
    expectleftasfound();
}

// A signal the caller left ignored (nohup; SIGINT and SIGQUIT for a
// script's background job) stays ignored: the call goes on to its end.
TEST_F(HostBreak, SignalsLeftIgnoredStayIgnored)
{
    for (const char *name : {"SIGHUP", "SIGINT", "SIGQUIT"}) {
        int sig = signum(name);
        struct sigaction ign {}, was {};
        ign.sa_handler = SIG_IGN;
        std::ofstream(dir_ / "krondal.dif", std::ios::binary | std::ios::trunc) << kOld;
        ::sigaction(sig, &ign, &was);  // the program inherits it
        Ended r = call("\n modem answer= CONNECT", name);
        ::sigaction(sig, &was, nullptr);
        EXPECT_EQ(r.status, 0) << name << r.out << r.err;
        EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << name << r.out;
        EXPECT_TRUE(r.out.ends_with("\n Hangup Completed.")) << name << r.out;
        expectleftasfound();
    }
}

// SIGKILL cannot be caught: no hang-up of the program's own, but the
// kernel's last close of the port drops DTR (HUPCL is on while it is
// open), and that hangs the modem up.
TEST_F(HostBreak, KilledCallIsHungUpByTheLastClose)
{
    Ended r = call("\n modem answer= CONNECT", "SIGKILL");
    EXPECT_EQ(r.status, -1) << r.out << r.err;
    EXPECT_EQ(r.out.find("Hangup"), std::string::npos) << r.out;
    PortRecord p = portrecord(dir_ / "world");
    EXPECT_TRUE(p.after.ends_with(" dtr 0")) << slurp(dir_ / "world");
    EXPECT_TRUE(droppedbydtr()) << slurp(dir_ / "marks");
}

// `ulimit -f` reached while the difference file is written: the write
// fails and SIGXFSZ ends the call with its hang-up, status 128 + 25.
TEST_F(HostBreak, FileSizeLimitReachedEndsTheCallWithTheHangUp)
{
    if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "/usr/bin/prlimit (util-linux) is missing: not tried";
    std::string old;
    while (old.size() + kOld.size() <= 65536 - 8) old += kOld;
    std::ofstream(dir_ / "krondal.dif", std::ios::binary | std::ios::trunc) << old;
    Ended r = Process(dir_, {"/usr/bin/prlimit", "--fsize=65536", "--", tool("krondal").string(), "-d"}, env(),
                      "krondal")
                  .wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("\n Call broken off.")) << r.out;
    EXPECT_TRUE(droppedbydtr()) << slurp(dir_ / "marks");
    EXPECT_TRUE(slurp(dir_ / "krondal.dif").starts_with(old));
    PortRecord p = portrecord(dir_ / "world");
    EXPECT_EQ(p.open, p.close);
    EXPECT_EQ(p.after, " exclusive 0 dtr 0");
}

// A signal once the hang-up has sent the escape and the hang-up command
// leaves them sent once: the call ends broken off, nothing sent again. One
// after the hang-up is done changes nothing: the call ended as it would
// have, with its own status.
TEST_F(HostBreak, LateInTheHangUpNothingIsSentTwice)
{
    struct Case {
        const char *when;
        int sig, status;
        std::string end;
    };
    for (const Case &k : {Case{"\n Send ATH0 to Modem.", SIGHUP, 128 + SIGHUP, "\n Send ATH0 to Modem.\n Call broken off."},
                          Case{"\n Hangup Completed.", SIGINT, 0, "\n Hangup Completed."}}) {
        // The modem that follows DTR, and one that ignores it and still
        // shows carrier when the hang-up is cut short.
        for (const std::vector<std::string> &modem : {std::vector<std::string>{}, {kIgnoresDtr}}) {
            SCOPED_TRACE(std::string(k.when) + (modem.empty() ? "" : " " + modem[0]));
            std::ofstream(dir_ / "krondal.dif", std::ios::binary | std::ios::trunc) << kOld;
            fs::remove(dir_ / "marks");
            Ended r = call(k.when, k.sig == SIGHUP ? "SIGHUP" : "SIGINT", modem);
            EXPECT_EQ(r.status, k.status) << r.out << r.err;
            EXPECT_TRUE(r.out.ends_with(k.end)) << r.out;
            std::string h = heard();
            std::string hup = h.substr(std::min(h.find('%'), h.size()));
            EXPECT_EQ(hup.rfind("%+++ATH0\\r", 0), 0u) << h;
            EXPECT_EQ(hup.find('+', 4), std::string::npos) << h;
            EXPECT_EQ(hup.find("ATH0", hup.find("ATH0") + 1), std::string::npos) << h;
            expectleftasfound();
        }
    }
}

// A signal amid the escape: the escape goes out whole, once, with its
// guard times (a "+" of one cut short would go to the service, and one sent
// again behind it would make more than three); then the drop of DTR. The
// service told to stop has hung up by then.
TEST_F(HostBreak, AmidTheEscapeItGoesOutWhole)
{
    for (const std::vector<std::string> &modem : {std::vector<std::string>{}, {kIgnoresDtr}}) {
        SCOPED_TRACE(modem.empty() ? "the modem follows DTR" : modem[0]);
        std::ofstream(dir_ / "krondal.dif", std::ios::binary | std::ios::trunc) << kOld;
        fs::remove(dir_ / "marks");
        Ended r = call("\n Send +++ to Modem.", "SIGTERM", modem);
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with("\n Send +++ to Modem.\n Call broken off.")) << r.out;
        std::string h = heard();
        std::string hup = h.substr(std::min(h.find('%'), h.size()));
        EXPECT_EQ(hup, "%+++") << h;
        expectleftasfound();
    }
}

// `krondal -d | head -c 300`: the pipe closes while the configuration is
// shown. The console write that fails ends the call at its next wait, as
// the SIGPIPE it would have died of, before the modem dials. In virtual
// time the whole call's output fits in the pipe before head has read its
// bytes, and head may as well be gone long before: the world holds the
// program in its first wait (in real time, virtual time standing), and
// only then do head and the shell let go of the pipe, so that the first
// write after that moment is the one that fails.
TEST_F(HostBreak, ConsoleClosedEndsTheCallWithTheHangUp)
{
    const fs::path go = dir_ / "go";
    Process sh(dir_,
               {"/bin/bash", "-c",
                "LD_PRELOAD=\"$SIMWORLD\" \"$0\" -d | { head -c 300; "
                "for i in $(seq 3000); do [ -e \"$1.paused\" ] && break; sleep 0.01; done; exec <&-; : >\"$1\"; }; "
                "echo \"status ${PIPESTATUS[0]}\" >&2",
                tool("krondal").string(), go.string()},
               [&] {
                   // In the port's initialisation, the configuration shown.
                   auto vars = env({{"SIMWORLD_EVENT", "pause:" + go.string()}, {"SIMWORLD_WHEN", "0.5"}});
                   vars["SIMWORLD"] = vars["LD_PRELOAD"];  // the program alone runs in the simulated world
                   vars.erase("LD_PRELOAD");
                   return vars;
               }(),
               "sh");
    Ended r = sh.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 300u);
    EXPECT_TRUE(r.err.ends_with("status 141\n")) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "go.paused")) << "the program was not held";
    EXPECT_EQ(heard().find("ATD"), std::string::npos) << heard();
    expectleftasfound();
}

// The far end gone while the call stands: the reads time out, and no
// write of the hang-up goes out. The program says so and ends with 4.
TEST_F(HostBreak, HangUpThatCannotBeSentIsAFailure)
{
    Ended r = Process(dir_, {tool("krondal").string()},
                      env({{"SIMWORLD_EVENT", "hangup"}, {"SIMWORLD_WHEN", "out:\n modem answer= CONNECT"}}), "krondal")
                  .wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Write failed. Modem not ready."), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n Hangup failed: commands not sent.")) << r.out;
    EXPECT_EQ(r.out.find("Hangup Completed."), std::string::npos) << r.out;
}

}  // namespace
