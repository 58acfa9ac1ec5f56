// The host build broken off: SIGINT, SIGTERM or SIGHUP in each phase of a
// call after the port is open, a console that takes no more output, and a
// line whose far end is gone at the hang-up. dorpsim plays the modem and
// the service on a pseudo-terminal and records what its modem heard; the
// test holds the pseudo-terminal open too, so as to compare its settings
// before and after the call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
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

bool same(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class HostBreak : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = hostcall::scratch("host_break_");
        for (const char *p : {"krondal", "dorpsim"}) ASSERT_TRUE(fs::exists(tool(p))) << tool(p) << " is not built";
        std::ofstream(dir_ / "clock") << "-2.5\n";
        std::ofstream(dir_ / "rtc") << "-3\n";
        std::ofstream(dir_ / "krondal.dif", std::ios::binary) << kOld;
        std::ofstream(dir_ / "krondal.cfg", std::ios::binary) << "T5551234\r\n1ebnsan\r\nm\r\n1 1\r\n";
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // dorpsim's pseudo-terminal.
    static std::string dorpsim(Process &dorp)
    {
        EXPECT_TRUE(dorp.started());
        std::string pty = hostcall::ptyof(dorp);
        EXPECT_FALSE(pty.empty()) << "dorpsim printed no pseudo-terminal";
        return pty;
    }
    std::unique_ptr<Process> dorp()
    {
        return std::make_unique<Process>(dir_,
                                         std::vector<std::string>{tool("dorpsim").string(), "--pty", "--calls", "1",
                                                                  "--dial-time", "2", "--marks",
                                                                  (dir_ / "marks").string()},
                                         std::map<std::string, std::string>{}, "dorpsim");
    }
    std::map<std::string, std::string> env(const std::string &com1) const
    {
        return {{"TZ", hostcall::kZone},
                {"KRONDAL_COM1", com1},
                {"KRONDAL_CLOCK", (dir_ / "clock").string()},
                {"KRONDAL_RTC", (dir_ / "rtc").string()},
                {"KRONDAL_LPT1", "/nonexistent"}};
    }
    // Waits until the program has printed `text`; false when it ended or a minute passed first.
    static bool await(Process &p, const std::string &text)
    {
        for (int i = 0; i < 6000; ++i) {
            if (p.out().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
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
    // the hang-up commands (a pseudo-terminal has no DTR to drop), the
    // pseudo-terminal's settings are those it had before, the files whole
    // (the record before the set, and the one of what it left).
    // Without a signal the call runs to its normal end, with the same.
    void broken(const std::string &when, int sig)
    {
        auto d = dorp();
        std::string pty = dorpsim(*d);
        ASSERT_FALSE(pty.empty());
        int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        termios before{};
        ASSERT_EQ(tcgetattr(fd, &before), 0);
        cfmakeraw(&before);  // settings of its own, which the program changes
        cfsetspeed(&before, B4800);
        before.c_cflag |= HUPCL;
        before.c_cflag &= ~CLOCAL;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
        ASSERT_EQ(tcgetattr(fd, &before), 0);

        Process k(dir_, {tool("krondal").string(), "-d"}, env(pty), "krondal");
        ASSERT_TRUE(k.started());
        bool reached = await(k, when);
        EXPECT_TRUE(reached) << k.out();
        if (sig) {
            EXPECT_TRUE(k.signal(sig));
        }
        auto t0 = std::chrono::steady_clock::now();
        Ended r = k.wait(std::chrono::seconds(60));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        termios after{};
        EXPECT_EQ(tcgetattr(fd, &after), 0);
        ::close(fd);
        Ended dr = d->wait(std::chrono::seconds(10));

        EXPECT_EQ(r.status, sig ? 128 + sig : 0) << r.out << r.err;
        EXPECT_TRUE(r.out.ends_with(sig ? kBroken : "\n Hangup Completed.")) << r.out;
        // DTR a second, the guard time, the escape and the replies.
        EXPECT_LT(took, 15.0);
        std::string h = heard();
        EXPECT_NE(h.find(kHangup), std::string::npos) << h;
        EXPECT_TRUE(same(before, after)) << "cflag " << std::hex << before.c_cflag << " then " << after.c_cflag
                                         << ", lflag " << before.c_lflag << " then " << after.c_lflag;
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

// `krondal -d | head -c 300`: the pipe closes while the configuration is
// shown. The console write that fails ends the call at its next wait, as
// the SIGPIPE it would have died of, and the modem is hung up.
TEST_F(HostBreak, ConsoleClosedEndsTheCallWithTheHangUp)
{
    auto d = dorp();
    std::string pty = dorpsim(*d);
    ASSERT_FALSE(pty.empty());
    Process sh(dir_,
               {"/bin/bash", "-c", "\"$0\" -d | head -c 300; echo \"status ${PIPESTATUS[0]}\" >&2",
                tool("krondal").string()},
               env(pty), "sh");
    Ended r = sh.wait(std::chrono::seconds(60));
    Ended dr = d->wait(std::chrono::seconds(10));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 300u);
    EXPECT_TRUE(r.err.ends_with("status 141\n")) << r.err;
    EXPECT_NE(heard().find(kHangup), std::string::npos) << heard();
}

// The far end gone while the call stands: the reads time out, and no
// write of the hang-up goes out. The program says so and ends with 4.
TEST_F(HostBreak, HangUpThatCannotBeSentIsAFailure)
{
    auto d = dorp();
    std::string pty = dorpsim(*d);
    ASSERT_FALSE(pty.empty());
    Process k(dir_, {tool("krondal").string()}, env(pty), "krondal");
    ASSERT_TRUE(k.started());
    EXPECT_TRUE(await(k, "\n modem answer= CONNECT")) << k.out();
    d.reset();  // killed: the pseudo-terminal's far end closes
    Ended r = k.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Write failed. Modem not ready."), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n Hangup failed: commands not sent.")) << r.out;
    EXPECT_EQ(r.out.find("Hangup Completed."), std::string::npos) << r.out;
}

}  // namespace
