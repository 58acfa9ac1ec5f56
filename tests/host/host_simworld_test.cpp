// The simulated world of the host tests, seen from a program in it
// (tests/simworld/probe.cpp): its serial device answers as a real port
// under the kernel's line discipline, a call it does not model ends the
// program with its name instead of reaching the real world unseen, and a
// process the program starts keeps its own record. And the calls of each
// build against a modem that raises DSR late or never, as on the virtual
// PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/hostcall.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using proc::Ended;
using proc::Process;
using proc::slurp;

class HostSimworld : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = hostcall::scratch("host_simworld_");
        ASSERT_TRUE(fs::exists(probe())) << probe() << " is not built";
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir_);
    }
    static fs::path probe() { return proc::buildroot() / "tests" / "simworld" / "simworld_probe"; }
    Ended run(const std::string &call) const
    {
        return Process(dir_, {probe().string(), call}, hostcall::simenv(dir_, {}), "probe").wait(std::chrono::seconds(20));
    }
    fs::path dir_;
};

// Waits, timers and clocks the world does not keep, and calls on its
// device it does not answer.
TEST_F(HostSimworld, CallItDoesNotModelEndsTheProgramWithItsName)
{
    const std::pair<const char *, const char *> calls[] = {
        {"select", "select"},
        {"epoll_create1", "epoll_create1"},
        {"timerfd_create", "timerfd_create"},
        {"alarm", "alarm"},
        {"setitimer", "setitimer"},
        {"clock_gettime", "clock_gettime of clock 11"},
        {"clock_nanosleep", "clock_nanosleep on clock 11"},
        {"timespec_get", "timespec_get"},
        {"fcntl", "fcntl on the serial device"},
        {"dup", "dup on the serial device"},
        {"fstat", "fstat on the serial device"},
        {"readv", "readv on the serial device"},
        {"ioctl", "ioctl 0x5419 on the serial device"},
    };
    for (const auto &[call, name] : calls) {
        Ended r = run(call);
        EXPECT_EQ(r.status, 125) << call << ": " << r.out << r.err;
        EXPECT_EQ(r.err, "simworld: the world does not model " + std::string(name) + "\n") << call;
    }
}

// The port as the kernel leaves it at boot: canonical input with CR to LF
// and echo, so a read gives a whole line and the modem hears its own
// echo back; raw, each character as it comes, CR as sent.
TEST_F(HostSimworld, DeviceFollowsTheLineDiscipline)
{
    Ended cooked = run("cooked");
    EXPECT_EQ(cooked.status, 0) << cooked.err;
    EXPECT_TRUE(cooked.out.starts_with("read ATZ\\n\n")) << cooked.out;
    EXPECT_NE(cooked.out.find("read OK\\n\n"), std::string::npos) << cooked.out;
    EXPECT_NE(slurp(dir_ / "marks").find("TZ\\rATZ\\r\\x0A"), std::string::npos) << slurp(dir_ / "marks");
    fs::remove(dir_ / "marks");
    Ended raw = run("raw");
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(raw.out.starts_with("read A\nread T\nread Z\nread \\r\n")) << raw.out;
    EXPECT_EQ(raw.out.find("\\n\nread \\n"), std::string::npos) << raw.out;
    std::smatch m;
    std::string marks = slurp(dir_ / "marks");
    ASSERT_TRUE(std::regex_search(marks, m, std::regex("modem heard (.*)\n"))) << marks;
    EXPECT_TRUE(std::regex_match(m[1].str(), std::regex("(\\\\x..|A)TZ\\\\r"))) << m[1];  // no echo
}

// A child process writes its own record, beside its parent's.
TEST_F(HostSimworld, ChildKeepsItsOwnRecord)
{
    Ended r = run("fork");
    EXPECT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("child (\\d+)"))) << r.out;
    EXPECT_GE(hostcall::simcount(dir_ / ("world." + m[1].str()), "calls"), 0);
    EXPECT_GE(hostcall::simcount(dir_ / "world", "calls"), 0);
}

// DSR comes from the stand-in modem, never or late: each build answers
// as on the virtual PC (krondal warns when DSR is missing and calls all
// the same; krondalb's BIOS sends nothing to a modem without DSR, and the
// dial-up gives up).
TEST_F(HostSimworld, ModemLinesAsOnTheVirtualPc)
{
    std::ofstream(dir_ / "clock") << "-2.5\n";
    std::ofstream(dir_ / "rtc") << "-3\n";
    fs::path vpcdir = dir_ / "vpc";
    fs::create_directories(vpcdir);
    // What the program said up to the service's first line.
    auto dialup = [](const std::string &out) { return out.substr(0, out.find("\nVELM DORP time service")); };
    const std::string warn = "\nWarning!  modem does not show data set ready (DSR).";
    for (const char *program : {"krondal", "krondalb"}) {
        for (const char *dsr : {"never", "2.5"}) {
            SCOPED_TRACE(std::string(program) + " DSR " + dsr);
            Ended host = hostcall::simcall(dir_, program, {"--dsr-delay", dsr}, {});
            Ended vpc = Process(vpcdir, {proc::tool(std::string(program) + "-sim").string(), "--dsr-delay", dsr,
                                         "--dial-time", "2", "--session", "20"},
                                {}, "vpc")
                            .wait(std::chrono::seconds(60));
            EXPECT_EQ(host.status, vpc.status) << host.out << host.err;
            EXPECT_EQ(dialup(host.out), dialup(vpc.out));
            bool bios = std::string(program) == "krondalb";
            EXPECT_EQ(host.status, bios ? 3 : 0) << host.out;
            EXPECT_EQ(host.out.find(warn) != std::string::npos, bios || dsr == std::string("never")) << host.out;
        }
    }
}

}  // namespace
