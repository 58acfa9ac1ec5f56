// A call of the Linux build (krondal or krondalb) in real time, in a
// folder of its own: dorpsim on a pseudo-terminal as its COM1, the
// virtual clock and RTC files "clock" and "rtc" of that folder.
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
