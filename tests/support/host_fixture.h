// Tests of the host machine: a hardware map in the environment, a time
// zone, and a scratch directory for the virtual clock files. The machine
// is built afresh from them for each test.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/host/machine.h"

// Runs `fn` in a child process, as a user without privilege (nobody, when
// the test runs as root) when `drop` is set: its exit status, and its
// standard output and error as they came, caught in the file `out`.
template <class Fn>
std::pair<int, std::string> inchild(const std::filesystem::path &out, bool drop, Fn fn)
{
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (drop && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(99);
        ::_exit(fn());
    }
    ::close(fd);
    int st = 0;
    ::waitpid(pid, &st, 0);
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    std::filesystem::remove(out);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, text.str()};
}

template <class Fn>
std::pair<int, std::string> unprivileged(const std::filesystem::path &out, Fn fn)
{
    return inchild(out, true, fn);
}

class HostMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("host_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        use({{"KRONDAL_CLOCK", path("clock")},
             {"KRONDAL_RTC", path("rtc")},
             {"KRONDAL_COM1", "/nonexistent/ttyS0"},
             {"KRONDAL_COM2", "/nonexistent/ttyS1"},
             {"KRONDAL_COM3", "/nonexistent/ttyS2"},
             {"KRONDAL_COM4", "/nonexistent/ttyS3"},
             {"KRONDAL_LPT1", "/nonexistent/parport0"},
             {"KRONDAL_LOCKDIR", dir_.string()}});
        zone("UTC0");
    }
    void TearDown() override
    {
        host::reset();
        std::filesystem::remove_all(dir_);
    }

    // Sets the variables and builds the machine again from them.
    void use(const std::map<std::string, std::string> &vars)
    {
        for (const auto &[k, v] : vars) ::setenv(k.c_str(), v.c_str(), 1);
        host::reset();
    }
    static void zone(const char *tz)
    {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    void put(const std::string &name, const std::string &text) const { std::ofstream(path(name)) << text; }
    std::string get(const std::string &name) const
    {
        std::ifstream in(path(name));
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    template <class Fn>
    std::pair<int, std::string> unprivileged(Fn fn) const
    {
        return ::unprivileged(path("child.out"), fn);
    }

    // An offset file's number, in seconds.
    double offset(const std::string &name) const { return std::stod(get(name)); }

    std::filesystem::path dir_;
};
