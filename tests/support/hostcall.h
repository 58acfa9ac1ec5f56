// A call of the Linux build (krondal or krondalb), in a folder of its
// own, with the virtual clock and RTC files "clock" and "rtc" of that
// folder: in real time, dorpsim on a pseudo-terminal as its COM1; or in
// the simulated world of virtual time (tests/simworld), the same
// stand-ins behind a simulated device as its COM1.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace hostcall {

namespace fs = std::filesystem;

// The program's zone: the built-in configuration's Mountain time, with
// the US daylight-saving rule the service's codes follow.
const char kZone[] = "MST7MDT,M3.2.0,M11.1.0";

// A folder of its own for the test that runs, named `prefix`, the test
// and this process, made empty.
inline fs::path scratch(const std::string &prefix)
{
    fs::path dir = fs::temp_directory_path() /
                   (prefix + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                    std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The pseudo-terminal that dorpsim prints first; empty when it prints none.
inline std::string ptyof(const proc::Process &dorp)
{
    for (int i = 0; i < 200; ++i) {
        std::string out = dorp.out();
        if (out.find('\n') != std::string::npos) return out.substr(0, out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// The program on `com1`, with the machine's environment changed by `env`,
// started and left running; its output in `name`.out and .err.
inline std::unique_ptr<proc::Process> start(const fs::path &dir, const std::string &program, const std::string &com1,
                                            std::vector<std::string> args = {"-d"},
                                            const std::map<std::string, std::string> &env = {},
                                            const std::string &name = "")
{
    std::vector<std::string> argv{proc::tool(program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> vars{{"TZ", kZone},
                                            {"KRONDAL_COM1", com1},
                                            {"KRONDAL_CLOCK", (dir / "clock").string()},
                                            {"KRONDAL_RTC", (dir / "rtc").string()},
                                            {"KRONDAL_LPT1", "/nonexistent"},
                                            {"KRONDAL_LOCKDIR", dir.string()}};
    for (const auto &[k, v] : env) vars[k] = v;
    auto p = std::make_unique<proc::Process>(dir, argv, vars, name.empty() ? program : name);
    EXPECT_TRUE(p->started());
    return p;
}

// The program on `com1` to its end.
inline proc::Ended run(const fs::path &dir, const std::string &program, const std::string &com1,
                       std::vector<std::string> args = {"-d"}, const std::map<std::string, std::string> &env = {})
{
    return start(dir, program, com1, std::move(args), env)->wait(std::chrono::seconds(150));
}

// dorpsim for one call on a pseudo-terminal, with these options; `pty`
// gets the pseudo-terminal's name.
inline std::unique_ptr<proc::Process> dorpsim(const fs::path &dir, std::vector<std::string> dorpopts, std::string &pty)
{
    std::vector<std::string> argv{proc::tool("dorpsim").string(), "--pty", "--calls", "1", "--dial-time", "2",
                                  "--session", "20", "--marks", (dir / "marks").string()};
    argv.insert(argv.end(), dorpopts.begin(), dorpopts.end());
    auto dorp = std::make_unique<proc::Process>(dir, argv, std::map<std::string, std::string>{}, "dorpsim");
    EXPECT_TRUE(dorp->started());
    pty = ptyof(*dorp);
    EXPECT_FALSE(pty.empty()) << "dorpsim printed no pseudo-terminal";
    return dorp;
}

// The simulated world's library, its device, and the environment of a
// program in it: dorpsim's stand-ins with these options behind the
// device (their marks in "marks"), the world's counts at the end in
// `stats`, the device's exclusive flag in "port", and what else `world`
// sets (SIMWORLD_EVENT and the rest).
inline fs::path simworld() { return proc::buildroot() / "tests" / "simworld" / "libsimworld.so"; }
const char kSimDevice[] = "/simworld/ttyS0";
inline std::map<std::string, std::string> simenv(const fs::path &dir, const std::vector<std::string> &dorpopts,
                                                 const std::map<std::string, std::string> &world = {},
                                                 const std::string &stats = "world")
{
    std::string peers = "--dial-time 2 --session 20 --marks " + (dir / "marks").string();
    for (const std::string &o : dorpopts) peers += " " + o;
    std::map<std::string, std::string> env{{"LD_PRELOAD", simworld().string()},
                                           {"SIMWORLD_DEVICE", kSimDevice},
                                           {"SIMWORLD_PEERS", peers},
                                           {"SIMWORLD_STATS", (dir / stats).string()},
                                           {"SIMWORLD_PORT", (dir / "port").string()}};
    for (const auto &[k, v] : world) env[k] = v;
    return env;
}

// One call of `program` in the simulated world, the machine's
// environment changed by `env`.
inline proc::Ended simcall(const fs::path &dir, const std::string &program, std::vector<std::string> dorpopts,
                           std::vector<std::string> args = {"-d"}, const std::map<std::string, std::string> &env = {},
                           const std::map<std::string, std::string> &world = {})
{
    std::map<std::string, std::string> vars = simenv(dir, dorpopts, world);
    for (const auto &[k, v] : env) vars[k] = v;
    return run(dir, program, kSimDevice, std::move(args), vars);
}

// A count of the world's record of a call in the simulated world
// ("virtual", "calls", "waits", "late", "happening"); -1 when it has none.
inline double simcount(const fs::path &stats, const std::string &what)
{
    std::string text = proc::slurp(stats);
    std::size_t at = text.find(what + " ");
    return at == 0 || (at != std::string::npos && text[at - 1] == '\n') ? std::stod(text.substr(at + what.size() + 1))
                                                                         : -1;
}

// One call of `program` against dorpsim with these options.
inline proc::Ended call(const fs::path &dir, const std::string &program, std::vector<std::string> dorpopts,
                        std::vector<std::string> args = {"-d"}, const std::map<std::string, std::string> &env = {})
{
    std::string pty;
    auto dorp = dorpsim(dir, std::move(dorpopts), pty);
    proc::Ended r = run(dir, program, pty, std::move(args), env);
    proc::Ended d = dorp->wait(std::chrono::seconds(10));
    EXPECT_EQ(d.status, 0) << d.err;
    return r;
}

}  // namespace hostcall
