// What the DOSBox tests of both builds share: the program of the build
// the test links (KRONDAL or KRONDALB), dorpsim on a TCP port of its own
// behind DOSBox's serial port, and the console output of the DOS program
// brought to the virtual PC's form for comparison.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>

#include "tests/support/call_fixture.h"
#include "tests/support/dosbox.h"
#include "tests/support/played.h"
#include "tests/support/process.h"

namespace dostest {

namespace fs = std::filesystem;

#ifdef KRONDALB
const std::string kProgram = "KRONDALB";
const std::string kStackProgram = "KRONBSTK";  // the same with a measure of its stack
#else
const std::string kProgram = "KRONDAL";
const std::string kStackProgram = "KRONSTK";
#endif

// DOSBox's clocks start at the host's local time in TZ: Mountain time, as
// the configurations here say, 30 s behind.
const char kBehind[] = "MST7:00:30MDT6:00:30,M3.2.0,M11.1.0";
constexpr double kBehindBy = 30.0;
// What DOSBox's own timing adds: its computer clock is found up to a
// second further behind (measured 0.23 to 0.95 s, as if it started from
// the host's time cut to the second), the CMOS clock to the second.
constexpr double kLag = 1.1;

// COM1 wired straight to a TCP server, no handshake lines carried.
inline std::string nullmodem(const std::string &port)
{
    return "nullmodem server:127.0.0.1 port:" + port + " transparent:1";
}

// dorpsim listening on a free port of 127.0.0.1.
class Dorpsim {
public:
    Dorpsim(const fs::path &dir, std::vector<std::string> args)
    {
        args.insert(args.begin(), {proc::tool("dorpsim").string(), "--listen", "127.0.0.1:0"});
        p_ = std::make_unique<proc::Process>(dir, args, std::map<std::string, std::string>{}, "dorpsim");
        for (int i = 0; i < 250 && port_.empty(); ++i) {
            std::string out = p_->out();
            std::size_t colon = out.find(':'), nl = out.find('\n');
            if (colon != std::string::npos && nl != std::string::npos) port_ = out.substr(colon + 1, nl - colon - 1);
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const std::string &port() const { return port_; }
    // What it printed (with --verbose: each call and its marks).
    std::string out() const { return p_->out(); }

private:
    std::unique_ptr<proc::Process> p_;
    std::string port_;
};

// A folder of its own for the test, left behind when the test fails.
inline fs::path testdir()
{
    const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() /
           ("dos_" + std::string(t->test_suite_name()) + "_" + t->name() + "_" + std::to_string(::getpid()));
}

// DOS text mode writes each LF as CR LF; undone, the output reads as the
// virtual PC's console shows it.
inline std::string untext(const std::string &s) { return std::regex_replace(s, std::regex("\r\n"), "\n"); }

// The output without what the times and the modem make differ from call
// to call: the digits of every line that shows a date or a time and the
// on-time marker of the service's lines (it changes when the service has
// measured the line delay), the sequence check's second, the clock
// differences and the words that give them, and the connect speed the
// modem reports.
inline std::string timeless(const std::string &s)
{
    std::string out = std::regex_replace(s, std::regex("osec=\\d+"), "osec=#");
    // How far a clock is off is checked by number: the words that say it
    // change with it (a clock set to within a tick, or one a tick off).
    out = std::regex_replace(out, std::regex("(fast|slow) by \\d+\\.\\d+ seconds"), "off by # seconds");
    out = std::regex_replace(out, std::regex("Difference is \\d+ "), "Difference is # ");
    out = std::regex_replace(out, std::regex("\nClocks agree to within 1 computer clock tick\\.\n"),
                             "\nDifference is # computer clock tick(s). \n");
    out = std::regex_replace(out, std::regex("\n Time agrees to within 1 second\\.\n"), "\n Computer clock off by # seconds.\n");
    // A computer clock exactly on the service's time gets no fast or slow
    // line, only its tick count.
    out = std::regex_replace(out, std::regex("\n Computer clock off by # seconds\\.\n(\nDifference is # computer)"), "$1");
    out = std::regex_replace(out, std::regex("\n *\\d+\r?\n"), "\n #\n");
    std::string r;
    std::size_t at = 0;
    static const std::regex dated("\\d\\d-\\d\\d-\\d\\d");
    while (at < out.size()) {
        std::size_t nl = out.find('\n', at);
        std::size_t end = nl == std::string::npos ? out.size() : nl + 1;
        std::string line = out.substr(at, end - at);
        if (std::regex_search(line, dated))
            line = std::regex_replace(std::regex_replace(line, std::regex("\\d+"), "#"), std::regex("[*#]\r?\n"), "M\n");
        r += line;
        at = end;
    }
    return r;
}

// The output with the clock-setting loop (from its first line to the set
// messages) taken out: on a real line it can take a pair more or less,
// as lines arrive late or out of step.
inline std::string loopless(const std::string &s)
{
    std::size_t from = s.find("\n len="), to = s.find("\n Computer clock ", from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) return s;
    return s.substr(0, from) + "\n(setting loop)" + s.substr(to);
}

// The virtual PC's options for a machine like DOSBox: sets of either clock
// accepted and ignored.
const std::vector<std::string> kDosbox = {"--ignore-sets", "dos,cmos"};

// The same call on the virtual PC, its clocks 30 s behind, on a machine
// like the one named (DOSBox unless told).
inline calltest::Call onvpc(diftest::Disk &disk, std::vector<std::string> args, const std::string &cfg,
                            const std::vector<std::string> &machine = kDosbox)
{
    args.insert(args.begin(), machine.begin(), machine.end());
    args.insert(args.begin(), {"--clock-offset", "-30", "--cmos-offset", "-30"});
    return calltest::run(disk, std::move(args), cfg);
}

}  // namespace dostest
