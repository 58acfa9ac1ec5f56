// The host build broken off: SIGINT, SIGTERM or SIGHUP in each phase of a
// call after the port is open, a console that takes no more output, and a
// line whose far end is gone at the hang-up. The calls run in the
// simulated world of virtual time: dorpsim's stand-ins play the modem and
// the service behind a simulated serial device and record what the modem
// heard; the world raises the signal in the program once its output
// shows the phase, and records the device's settings at its open (a
// port as the kernel leaves it: cooked, 9600 bit/s, HUPCL) and at its
// close, to compare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostcall.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using proc::Ended;
using proc::Process;
using proc::slurp;
using proc::tool;
using std::chrono::milliseconds;

// The escape and the hang-up as dorpsim's record shows them. The reset
// behind them may still be on its way when the program ends: its read
// ends at what the modem had said before, waiting in the pseudo-terminal.
const std::string kHangup = "+++ATH0\\r";
const std::string kBroken = "\n Call broken off.\n Send +++ to Modem.\n Send ATH0 to Modem.\n send ATZ to Modem.";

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

    std::map<std::string, std::string> env(const std::map<std::string, std::string> &world = {}) const
    {
        std::map<std::string, std::string> vars = hostcall::simenv(dir_, {}, world);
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

    // A call of krondal that gets `sig` once it has printed `when`: it
    // ends with 128 + the signal's number, the modem gets the escape and
    // the hang-up commands (the device has no DTR to drop), the device's
    // settings are those it had before, the files whole (the record
    // before the set, and the one of what it left). Without a signal the
    // call runs to its normal end, with the same.
    void broken(const std::string &when, int sig)
    {
        static const std::map<int, std::string> names{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
        std::map<std::string, std::string> world;
        if (sig) world = {{"SIMWORLD_EVENT", names.at(sig)}, {"SIMWORLD_WHEN", "out:" + when}};
        Ended r = Process(dir_, {tool("krondal").string(), "-d"}, env(world), "krondal").wait(std::chrono::seconds(60));
        EXPECT_NE(r.out.find(when), std::string::npos) << r.out;

        EXPECT_EQ(r.status, sig ? 128 + sig : 0) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with(sig ? kBroken : "\n Hangup Completed.")) << r.out;
        // DTR a second, the guard times, the escape, the silence after it
        // that the service's lines do not cut short, and the replies: six
        // to seven seconds of virtual time from the signal to the end, in
        // every phase.
        if (sig) {
            double took = hostcall::simcount(dir_ / "world", "virtual") - hostcall::simcount(dir_ / "world", "happening");
            EXPECT_GE(hostcall::simcount(dir_ / "world", "happening"), 0) << "no signal";
            EXPECT_GT(took, 5.5);
            EXPECT_LT(took, 7.5);
        }
        std::string h = heard();
        EXPECT_NE(h.find(kHangup), std::string::npos) << h;
        std::smatch m;
        std::string world_ = slurp(dir_ / "world");
        ASSERT_TRUE(std::regex_search(world_, m, std::regex("\nopen (.*)\nclose (.*)\n"))) << world_;
        EXPECT_EQ(m[1], m[2]) << "the settings were not put back";
        std::string dif = slurp(dir_ / "krondal.dif");
        EXPECT_TRUE(std::regex_match(dif, std::regex(kOld + "([ 0-9]\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +-?\\d+\\.\\d+[dhms]"
                                                            " +-?\\d+\\.\\d+[dhms]\r\n){0,2}")))
            << dif;
        for (const char *f : {"clock", "rtc"}) {
            std::string text = slurp(dir_ / f);
            EXPECT_TRUE(std::regex_match(text, std::regex("-?\\d+(\\.\\d+)?\n"))) << f << ": " << text;
        }
    }

    static inline const std::string kOld = "97-12-07 10:00:14    12.125s     0.00\r\n";
    fs::path dir_;
};

TEST_F(HostBreak, TerminatedWhileDialling) { broken("\n initialization complete.", SIGTERM); }

TEST_F(HostBreak, InterruptedInTheHeader) { broken("\n modem answer= CONNECT", SIGINT); }

TEST_F(HostBreak, HungUpOnOnceTheClockIsSet) { broken("\n Computer clock set.", SIGHUP); }

TEST_F(HostBreak, InterruptedInTheHangUp) { broken("\n Start hangup, send %", SIGINT); }

TEST_F(HostBreak, NormalEndLeavesThePortAsFound) { broken("\n Send ATH0 to Modem.", 0); }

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
        SCOPED_TRACE(k.when);
        std::ofstream(dir_ / "krondal.dif", std::ios::binary) << kOld;
        std::map<std::string, std::string> world{{"SIMWORLD_EVENT", k.sig == SIGHUP ? "SIGHUP" : "SIGINT"},
                                                 {"SIMWORLD_WHEN", std::string("out:") + k.when}};
        Ended r = Process(dir_, {tool("krondal").string(), "-d"}, env(world), "krondal").wait(std::chrono::seconds(60));
        EXPECT_EQ(r.status, k.status) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with(k.end)) << r.out;
        EXPECT_GE(hostcall::simcount(dir_ / "world", "happening"), 0) << "no signal";
        std::string h = heard();
        std::string hup = h.substr(std::min(h.find('%'), h.size()));
        EXPECT_EQ(hup.rfind("%+++ATH0\\r", 0), 0u) << h;
        EXPECT_EQ(hup.find('+', 4), std::string::npos) << h;
        EXPECT_EQ(hup.find("ATH0", hup.find("ATH0") + 1), std::string::npos) << h;
    }
}

// `krondal -d | head -c 300`: the pipe closes while the configuration is
// shown. The console write that fails ends the call at its next wait, as
// the SIGPIPE it would have died of, and the modem is hung up.
TEST_F(HostBreak, ConsoleClosedEndsTheCallWithTheHangUp)
{
    Process sh(dir_,
               {"/bin/bash", "-c",
                "LD_PRELOAD=\"$SIMWORLD\" \"$0\" -d | head -c 300; echo \"status ${PIPESTATUS[0]}\" >&2",
                tool("krondal").string()},
               [&] {
                   auto vars = env();
                   vars["SIMWORLD"] = vars["LD_PRELOAD"];  // the program alone runs in the simulated world
                   vars.erase("LD_PRELOAD");
                   return vars;
               }(),
               "sh");
    Ended r = sh.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 300u);
    EXPECT_TRUE(r.err.ends_with("status 141\n")) << r.err;
    EXPECT_NE(heard().find(kHangup), std::string::npos) << heard();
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
