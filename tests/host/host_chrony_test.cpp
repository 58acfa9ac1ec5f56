// Whole calls in reference-clock mode beside Debian's chrony: krondal on a
// pseudo-terminal against dorpsim, its samples in a shared-memory unit
// that chronyd reads. chronyd runs without the privilege to set the time
// and with clock control off, in a directory of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hostcall.h"
#include "tests/support/notimeset.h"
#include "tests/support/process.h"
#include "tests/support/shmunit.h"

namespace {

namespace fs = std::filesystem;
using proc::slurp;

const char kChronyd[] = "/usr/sbin/chronyd";
const char kChronyc[] = "/usr/bin/chronyc";
const char kSetpriv[] = "/usr/bin/setpriv";
constexpr int kSamples = 8;

class HostChronyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {kChronyd, kChronyc, kSetpriv})
            if (!fs::exists(p)) GTEST_SKIP() << p << " is missing (Debian's chrony and util-linux): not tried";
        if (::geteuid() != 0) GTEST_SKIP() << "chronyd -u root needs root: not tried";
        ASSERT_TRUE(clocksetsrefused());
        dir_ = fs::temp_directory_path() /
               ("host_chrony_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        fs::remove_all(dir_);
        // chronyd keeps its command socket only in a directory others cannot reach.
        fs::create_directories(dir_);
        ::chmod(dir_.c_str(), 0700);
        for (const char *p : {"krondal", "dorpsim"}) ASSERT_TRUE(fs::exists(proc::tool(p))) << p << " is not built";
    }
    void TearDown() override
    {
        if (chronyd_) {
            // Stopped by its own pid file's number, as its end asks.
            std::string pid = slurp(dir_ / "chronyd.pid");
            if (!pid.empty() && std::stoi(pid) > 1) ::kill(std::stoi(pid), SIGTERM);
            chronyd_->wait(std::chrono::seconds(5));
        }
        unit_.reset();  // the segment goes once chronyd has
        if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
    }

    std::string at(const char *name) const { return (dir_ / name).string(); }

    // chronyd reading unit `unit` as the source DORP; every sample that
    // comes is taken (four looks a second), logged and shown by itself.
    void startchronyd(int unit)
    {
        std::ofstream(dir_ / "chrony.conf")
            << "refclock SHM " << unit << ":perm=0666 refid DORP poll 0 dpoll -2 filter 1 noselect\n"
            << "pidfile " << at("chronyd.pid") << "\ndriftfile " << at("drift") << "\nbindcmdaddress "
            << at("chronyd.sock") << "\ncmdport 0\nport 0\nlogdir " << dir_.string() << "\nlog refclocks\n";
        chronyd_ = std::make_unique<proc::Process>(
            dir_,
            std::vector<std::string>{kSetpriv, "--inh-caps=-sys_time", "--bounding-set=-sys_time", kChronyd, "-u",
                                     "root", "-x", "-d", "-f", at("chrony.conf")},
            std::map<std::string, std::string>{}, "chronyd");
        ASSERT_TRUE(chronyd_->started());
        for (int i = 0; i < 250 && !fs::exists(at("chronyd.sock")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(at("chronyd.sock"))) << slurp(dir_ / "chronyd.err");
    }

    std::string chronyc(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{kChronyc, "-h", at("chronyd.sock"), "-n"};
        argv.insert(argv.end(), args.begin(), args.end());
        proc::Process p(dir_, argv, {}, "chronyc");
        EXPECT_TRUE(p.started());
        proc::Ended e = p.wait(std::chrono::seconds(10));
        EXPECT_EQ(e.status, 0) << e.err;
        return e.out;
    }

    // The DORP source's last sample, in seconds, from the sources in CSV.
    double lastoffset()
    {
        std::string csv = chronyc({"-c", "sources"});
        std::istringstream in(csv);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::istringstream fl(line);
            for (std::string x; std::getline(fl, x, ',');) f.push_back(x);
            if (f.size() >= 9 && f[2] == "DORP") return std::stod(f[7]);
        }
        ADD_FAILURE() << "no DORP source:\n" << csv;
        return 1e9;
    }

    // The raw offsets chronyd logged (local clock minus the source's time).
    std::vector<double> rawsamples() const
    {
        std::vector<double> v;
        std::istringstream in(slurp(dir_ / "refclocks.log"));
        static const std::regex re("^\\S+ \\S+ DORP +\\d+ [NL+-] \\S+ +(\\S+) ");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, re)) v.push_back(-std::stod(m[1]));
        }
        return v;
    }

    fs::path dir_;
    std::unique_ptr<shmunit::Claim> unit_;
    std::unique_ptr<proc::Process> chronyd_;
};

struct Case {
    const char *what;
    const char *ahead;  // the service's time minus the system clock
    double offset;      // what chrony should see: local minus source
    double within;
};

void PrintTo(const Case &k, std::ostream *os) { *os << k.what; }

class HostChrony : public HostChronyFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(HostChrony, TheSourcesOffsetIsTheServicesAndEachLineInSequenceASample)
{
    const Case &k = GetParam();
    // A unit of this test's own.
    unit_ = std::make_unique<shmunit::Claim>(10, 90);
    int unit = unit_->unit();
    ASSERT_GE(unit, 0) << "no unit from 10 to 99 free";
    ASSERT_NO_FATAL_FAILURE(startchronyd(unit));
    std::ofstream(dir_ / "clock") << "0\n";
    std::ofstream(dir_ / "rtc") << "0\n";
    proc::Ended r = hostcall::call(dir_, "krondal", {"--ahead", k.ahead, "--session", "32"},
                                   {"--shm", std::to_string(unit), "--samples", std::to_string(kSamples), "-d"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Samples given to the time daemon: " + std::to_string(kSamples)), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("sequence error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("clock set."), std::string::npos) << r.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the last sample's look

    std::string sources = chronyc({"sources"});
    std::printf("%s", sources.c_str());
    // The source's offset is its last sample: one marker's timing, which a
    // busy machine can hold up by a few milliseconds.
    double last = lastoffset();
    EXPECT_NEAR(last, k.offset, 0.005) << sources;
    // Every sample reached the daemon, once; their middle is the service's
    // offset to within the timing of a pseudo-terminal on a busy machine.
    std::vector<double> raw = rawsamples();
    EXPECT_EQ(raw.size(), std::size_t(kSamples)) << slurp(dir_ / "refclocks.log");
    ASSERT_FALSE(raw.empty());
    std::sort(raw.begin(), raw.end());
    double median = raw[raw.size() / 2];
    std::printf("samples %zu, median %+.6f s, from %+.6f to %+.6f s\n", raw.size(), median, raw.front(), raw.back());
    EXPECT_NEAR(median, k.offset, k.within);
    // The comparison still reads the computer clock (here a virtual one on
    // the system clock) against the service.
    EXPECT_NE(r.out.find(k.offset != 0 ? "\n Computer clock slow by 0.2" : "\n Computer clock"), std::string::npos)
        << r.out;
}

INSTANTIATE_TEST_SUITE_P(Services, HostChrony,
                         ::testing::Values(Case{"ahead", "0.25", -0.25, 0.002}, Case{"right", "0", 0, 0.002}),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.what); });

}  // namespace
