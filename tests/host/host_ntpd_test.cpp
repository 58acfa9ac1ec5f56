// A whole call in reference-clock mode beside ntpd: krondal on a
// pseudo-terminal against dorpsim, its samples in a shared-memory unit that
// ntpd's SHM driver reads. ntpd is Debian's ntpsec, unpacked, not installed
// (as a package it conflicts with chrony): tools/setup.sh fetches it into
// the cache folder (KRONDAL_CACHE, else ~/.cache/krondal). It runs without
// the privilege to set the time and with clock control off, listening on
// the loopback address alone, its statistics in a folder of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostcall.h"
#include "tests/support/machinelock.h"
#include "tests/support/notimeset.h"
#include "tests/support/process.h"
#include "tests/support/shmunit.h"

namespace {

namespace fs = std::filesystem;
using proc::slurp;

const char kSetpriv[] = "/usr/bin/setpriv";
constexpr int kSamples = 16;
constexpr int kPoll = 2;  // ntpd takes what the driver gathered every 2^kPoll s

// Where tools/setup.sh unpacks ntpsec.
fs::path ntpd()
{
    const char *cache = std::getenv("KRONDAL_CACHE");
    const char *xdg = std::getenv("XDG_CACHE_HOME");
    const char *home = std::getenv("HOME");
    fs::path base = cache && *cache ? fs::path(cache)
                    : xdg && *xdg   ? fs::path(xdg) / "krondal"
                                    : fs::path(home ? home : "/") / ".cache" / "krondal";
    return base / "ntpsec" / "usr" / "sbin" / "ntpd";
}

struct Peerstat {
    std::string peer;
    double offset;
};

// The statistics of each poll of a peer: "MJD SECONDS PEER STATUS OFFSET
// DELAY DISPERSION JITTER", the offset the peer's time minus the system
// clock's.
std::vector<Peerstat> peerstats(const std::string &text)
{
    std::vector<Peerstat> v;
    std::istringstream in(text);
    static const std::regex re("^\\d+ [0-9.]+ (\\S+) [0-9a-f]+ (-?[0-9.]+) ");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, re)) v.push_back({m[1], std::stod(m[2])});
    }
    return v;
}

class HostNtpd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(ntpd()))
            GTEST_SKIP() << "no ntpd at " << ntpd()
                         << ": tools/setup.sh unpacks Debian's ntpsec there (apt-get download, dpkg -x); not tried";
        if (!fs::exists(kSetpriv)) GTEST_SKIP() << kSetpriv << " is missing (Debian's util-linux): not tried";
        if (::geteuid() != 0) GTEST_SKIP() << "ntpd listening on port 123 needs root: not tried";
        ASSERT_TRUE(clocksetsrefused());
        // ntpd binds port 123 however it is told to listen: one at a time
        // on the machine, whichever checkout runs it.
        port_ = std::make_unique<machinelock::Lock>("ntp", 1, std::chrono::seconds(120));
        if (!port_->held())
            GTEST_SKIP() << "the NTP port stayed taken by another test for 120 s ("
                         << machinelock::Lock::holders("ntp", 1) << "): not tried";
        dir_ = fs::temp_directory_path() / ("host_ntpd_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "stats");
        for (const char *p : {"krondal", "dorpsim"}) ASSERT_TRUE(fs::exists(proc::tool(p))) << p << " is not built";
    }
    void TearDown() override
    {
        if (ntpd_) {
            ntpd_->signal(SIGTERM);
            ntpd_->wait(std::chrono::seconds(5));
        }
        unit_.reset();  // the segment goes once ntpd has
        if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
    }

    // ntpd in the foreground reading unit `unit` as its one source.
    void startntpd(int unit)
    {
        std::ofstream(dir_ / "ntp.conf") << "refclock shm unit " << unit << " refid DORP minpoll " << kPoll
                                         << " maxpoll " << kPoll << "\n"
                                         << "disable ntp\ndisable kernel\ninterface listen 127.0.0.1\n"
                                         << "statsdir " << (dir_ / "stats").string() << "/\n"
                                         << "statistics peerstats\nfilegen peerstats file peerstats type none enable\n";
        ntpd_ = std::make_unique<proc::Process>(
            dir_,
            std::vector<std::string>{kSetpriv, "--inh-caps=-sys_time", "--bounding-set=-sys_time", ntpd().string(),
                                     "-n", "-c", (dir_ / "ntp.conf").string()},
            std::map<std::string, std::string>{}, "ntpd");
        ASSERT_TRUE(ntpd_->started());
        // Ready once its driver has the segment.
        for (int i = 0; i < 250 && unit_->attached() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(unit_->attached(), 1) << log();
    }
    std::string log() const { return slurp(dir_ / "ntpd.out") + slurp(dir_ / "ntpd.err"); }

    std::unique_ptr<machinelock::Lock> port_;  // first, so released after ntpd_ has gone
    fs::path dir_;
    std::unique_ptr<shmunit::Claim> unit_;
    std::unique_ptr<proc::Process> ntpd_;
};

// The service a quarter second ahead of the system clock: every poll of
// ntpd that had the call's samples says the source is that much ahead.
TEST_F(HostNtpd, PeerstatsShowTheServicesOffset)
{
    // A unit of this test's own, apart from the other tests' (chrony's
    // from 10 on, the writer's own from 100): ntpd's go up to 255.
    unit_ = std::make_unique<shmunit::Claim>(250, 6);
    int unit = unit_->unit();
    ASSERT_GE(unit, 0) << "no unit from 250 to 255 free";
    ASSERT_NO_FATAL_FAILURE(startntpd(unit));
    std::ofstream(dir_ / "clock") << "0\n";
    std::ofstream(dir_ / "rtc") << "0\n";
    proc::Ended r = hostcall::call(dir_, "krondal", {"--ahead", "0.25", "--session", "34"},
                                   {"--shm", std::to_string(unit), "--samples", std::to_string(kSamples), "-d"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Samples given to the time daemon: " + std::to_string(kSamples)), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("clock set."), std::string::npos) << r.out;
    // The poll after the last sample.
    std::this_thread::sleep_for(std::chrono::seconds((1 << kPoll) + 1));

    std::string text = slurp(dir_ / "stats" / "peerstats");
    std::printf("%s", text.c_str());
    std::vector<Peerstat> polls = peerstats(text);
    // 16 samples a second apart, a poll every 4 s: at least three polls
    // had some.
    ASSERT_GE(polls.size(), 3u) << text << log();
    for (const Peerstat &p : polls) {
        EXPECT_EQ(p.peer, "SHM(" + std::to_string(unit) + ")") << text;
        // One marker's timing, which a busy machine can hold up by a few
        // milliseconds.
        EXPECT_NEAR(p.offset, 0.25, 0.005) << text;
    }
    EXPECT_TRUE(ntpd_->signal(0)) << "ntpd ended: " << log();
}

}  // namespace
