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

#include "tests/support/hostcall.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

TEST(HostRefcall, KrondalbGivesEachMarkersArrivalAgainstItsSecond)
{
    fs::path dir = fs::temp_directory_path() / ("host_refcall_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "clock") << "0\n";
    std::ofstream(dir / "rtc") << "0\n";
    int unit = 200 + ::getpid() % 50;
    key_t key = static_cast<key_t>(0x4E545030 + unit);
    int old = ::shmget(key, 0, 0);
    if (old >= 0) ::shmctl(old, IPC_RMID, nullptr);

    // A service 0.1 s behind the system clock: each marker comes 0.1 s late.
    proc::Ended r = hostcall::simcall(dir, "krondalb", {"--ahead", "-0.1"}, {"--shm", std::to_string(unit), "--samples", "3"},
                                      {}, {{"SIMWORLD_UTC", "2026-12-25 19:00:00.370"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Samples given to the time daemon: 3"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("clock set."), std::string::npos) << r.out;

    int id = ::shmget(key, 0, 0);
    ASSERT_GE(id, 0) << "no segment made";
    auto *b = static_cast<unsigned char *>(::shmat(id, nullptr, SHM_RDONLY));
    ASSERT_NE(b, reinterpret_cast<unsigned char *>(-1));
    int mode, count, leap, precision, valid;
    std::int64_t clocksec, recvsec;
    unsigned clocknsec, recvnsec;
    std::memcpy(&mode, b + 0, 4);
    std::memcpy(&count, b + 4, 4);
    std::memcpy(&clocksec, b + 8, 8);
    std::memcpy(&recvsec, b + 24, 8);
    std::memcpy(&leap, b + 36, 4);
    std::memcpy(&precision, b + 40, 4);
    std::memcpy(&valid, b + 48, 4);
    std::memcpy(&clocknsec, b + 52, 4);
    std::memcpy(&recvnsec, b + 56, 4);
    ::shmdt(b);
    ::shmctl(id, IPC_RMID, nullptr);

    EXPECT_EQ(mode, 1);
    EXPECT_EQ(count, 6) << "three samples, count raised twice for each";
    EXPECT_EQ(valid, 1) << "nobody took the last";
    EXPECT_EQ(leap, 0);
    EXPECT_EQ(precision, -6) << "one character at 1200 bit/s";
    EXPECT_EQ(clocknsec, 0u);
    double late = double(recvsec - clocksec) + (double(recvnsec) - double(clocknsec)) * 1e-9;
    // The marker read when it came, to within the program's own calls.
    EXPECT_NEAR(late, 0.1, 0.0001);
    // The reference is a second of this call, in UTC: the world's start
    // plus the call's virtual seconds at most.
    const std::int64_t start = 1798225200;  // 2026-12-25 19:00:00
    EXPECT_GT(clocksec, start);
    EXPECT_LE(clocksec, start + std::int64_t(hostcall::simcount(dir / "world", "virtual")) + 1);
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
