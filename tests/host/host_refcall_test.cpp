// A whole call of krondalb in reference-clock mode with no daemon: the
// segment it makes, read back after the call, holds the last sample.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hostcall.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// The last sample of segment `key`, which is then removed.
struct Sample {
    bool found = false;
    int mode = 0, count = 0, leap = 0, precision = 0, valid = 0;
    std::int64_t clocksec = 0;
    unsigned clocknsec = 0;
    double late = 0;  // receive time minus reference time, seconds
};

Sample lastsample(key_t key)
{
    Sample s;
    int id = ::shmget(key, 0, 0);
    if (id < 0) return s;
    auto *b = static_cast<unsigned char *>(::shmat(id, nullptr, SHM_RDONLY));
    if (b == reinterpret_cast<unsigned char *>(-1)) return s;
    std::int64_t recvsec;
    unsigned recvnsec;
    std::memcpy(&s.mode, b + 0, 4);
    std::memcpy(&s.count, b + 4, 4);
    std::memcpy(&s.clocksec, b + 8, 8);
    std::memcpy(&recvsec, b + 24, 8);
    std::memcpy(&s.leap, b + 36, 4);
    std::memcpy(&s.precision, b + 40, 4);
    std::memcpy(&s.valid, b + 48, 4);
    std::memcpy(&s.clocknsec, b + 52, 4);
    std::memcpy(&recvnsec, b + 56, 4);
    ::shmdt(b);
    ::shmctl(id, IPC_RMID, nullptr);
    s.found = true;
    s.late = double(recvsec - s.clocksec) + (double(recvnsec) - double(s.clocknsec)) * 1e-9;
    return s;
}

struct Refcall {
    fs::path dir;
    key_t key;
    std::vector<std::string> args;
};

// A fresh directory and SHM unit for a call of krondalb giving 3 samples.
Refcall refcall(const std::string &name)
{
    Refcall c;
    c.dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(c.dir);
    fs::create_directories(c.dir);
    std::ofstream(c.dir / "clock") << "0\n";
    std::ofstream(c.dir / "rtc") << "0\n";
    int unit = 200 + ::getpid() % 50;
    c.key = static_cast<key_t>(0x4E545030 + unit);
    int old = ::shmget(c.key, 0, 0);
    if (old >= 0) ::shmctl(old, IPC_RMID, nullptr);
    c.args = {"--shm", std::to_string(unit), "--samples", "3"};
    return c;
}

TEST(HostRefcall, KrondalbGivesEachMarkersArrivalAgainstItsSecond)
{
    Refcall c = refcall("host_refcall");
    // A service 0.1 s behind the system clock: each marker comes 0.1 s late.
    proc::Ended r = hostcall::simcall(c.dir, "krondalb", {"--ahead", "-0.1"}, c.args, {},
                                      {{"SIMWORLD_UTC", "2026-12-25 19:00:00.370"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Samples given to the time daemon: 3"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("clock set."), std::string::npos) << r.out;

    Sample s = lastsample(c.key);
    ASSERT_TRUE(s.found) << "no segment made";
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.count, 6) << "three samples, count raised twice for each";
    EXPECT_EQ(s.valid, 1) << "nobody took the last";
    EXPECT_EQ(s.leap, 0);
    EXPECT_EQ(s.precision, -6) << "one character at 1200 bit/s";
    EXPECT_EQ(s.clocknsec, 0u);
    // The marker read when it came, to within the program's own calls.
    EXPECT_NEAR(s.late, 0.1, 0.0001);
    // The reference is a second of this call, in UTC: the world's start
    // plus the call's virtual seconds at most.
    const std::int64_t start = 1798225200;  // 2026-12-25 19:00:00
    EXPECT_GT(s.clocksec, start);
    EXPECT_LE(s.clocksec, start + std::int64_t(hostcall::simcount(c.dir / "world", "virtual")) + 1);
    if (!::testing::Test::HasFailure()) fs::remove_all(c.dir);
}

// Stopped for 3 s at the first line of the samples: the lines that waited
// meanwhile, read one after the other, give no sample; the samples come
// from lines read as they came.
TEST(HostRefcall, LinesThatWaitedWhileStoppedGiveNoSample)
{
    Refcall c = refcall("host_refcall_stop");
    c.args.push_back("-d");
    proc::Ended r = hostcall::simcall(c.dir, "krondalb", {"--session", "60"}, c.args, {},
                                      {{"SIMWORLD_EVENT", "stop:3"}, {"SIMWORLD_WHEN", "out:\n len="}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Samples given to the time daemon: 3"), std::string::npos) << r.out;
    Sample s = lastsample(c.key);
    ASSERT_TRUE(s.found) << "no segment made";
    EXPECT_NEAR(s.late, 0.0, 0.0001);
    if (!::testing::Test::HasFailure()) fs::remove_all(c.dir);
}

}  // namespace
