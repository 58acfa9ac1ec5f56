// A run with privilege its caller does not have (a file capability to set
// the time): the hardware map only from a file of root's, the caller's
// KRONDAL_ variables and zone files ignored, no link of the working
// directory followed, no pseudo-terminal taken for the modem. The
// privileged paths are reached through the test seam, in a child process,
// since it holds for the rest of the process.
#include "tests/support/host_fixture.h"

#include <poll.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "driver/driver.h"
#include "platform/host/privilege.h"
#include "platform/host/settings.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class HostPrivilege : public HostMachine {
protected:
    // A child process, privileged by the seam with its map from `conf`.
    template <class Fn>
    std::pair<int, std::string> privileged(const std::string &conf, Fn fn) const
    {
        return inchild(path("child.out"), false, [&] {
            host::pretendprivileged(conf);
            host::reset();
            return fn();
        });
    }
};

TEST_F(HostPrivilege, HardwareMapOnlyFromAFileOfRootsThatNoOneElseMayWrite)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of root's";
    const std::string conf = path("krondal.conf");
    put("krondal.conf", "# the modem\nKRONDAL_COM1=/dev/ttyS1\n\n  KRONDAL_CLOCK=/var/lib/krondal/clock\r\n");
    ::chmod(conf.c_str(), 0644);
    host::Settings s = host::Settings::fromconf(conf);
    EXPECT_EQ(s.problem, "");
    EXPECT_EQ(s.com[0], "/dev/ttyS1");
    EXPECT_EQ(s.com[1], "/dev/ttyS1");
    EXPECT_EQ(s.clock, "/var/lib/krondal/clock");
    EXPECT_EQ(s.rtc, "/dev/rtc0");

    const std::string refused = conf + ": not a regular file of root's that no one else may write";
    ::chmod(conf.c_str(), 0664);
    EXPECT_EQ(host::Settings::fromconf(conf).problem, refused);
    ::chmod(conf.c_str(), 0646);
    EXPECT_EQ(host::Settings::fromconf(conf).problem, refused);
    ::chmod(conf.c_str(), 0644);
    ASSERT_EQ(::chown(conf.c_str(), 65534, 65534), 0);
    EXPECT_EQ(host::Settings::fromconf(conf).problem, refused);
    ASSERT_EQ(::chown(conf.c_str(), 0, 0), 0);
    fs::create_symlink(conf, path("link.conf"));
    EXPECT_EQ(host::Settings::fromconf(path("link.conf")).problem, path("link.conf") + ": " + std::strerror(ELOOP));

    put("krondal.conf", "KRONDAL_COM1=/dev/ttyS1\nTZ=UTC0\n");
    EXPECT_EQ(host::Settings::fromconf(conf).problem,
              conf + ": line 2 is not NAME=value of a KRONDAL_ variable");
    host::Settings none = host::Settings::fromconf(path("missing.conf"));
    EXPECT_EQ(none.problem, "");
    EXPECT_EQ(none.com[0], "/dev/ttyS0");
    EXPECT_EQ(none.clock, "system");
}

TEST_F(HostPrivilege, ZoneOnlyAsARuleOrFromTheSystemsZoneFiles)
{
    struct Case {
        const char *tz;
        bool trusted;
    } cases[] = {
        {"MST7MDT,M3.2.0,M11.1.0", true}, {"America/Denver", true},          {":Europe/Berlin", true},
        {"/usr/share/zoneinfo/UTC", true}, {"/tmp/zone", false},             {":/home/eve/zone", false},
        {"../../tmp/zone", false},         {"/usr/share/zoneinfo/../../tmp/z", false}, {"", true},
    };
    for (const Case &c : cases) EXPECT_EQ(host::zonetrusted(c.tz), c.trusted) << c.tz;
}

// The caller's map and zone file are not the machine's: the child sees
// the defaults (no map file) and no TZ.
TEST_F(HostPrivilege, CallersEnvironmentIsIgnored)
{
    use({{"KRONDAL_COM1", "/dev/pts/0"}, {"KRONDAL_RTC", path("rtc")}, {"KRONDAL_LOCKDIR", path("")}});
    ::setenv("TZ", path("zone").c_str(), 1);
    ::setenv("TZDIR", dir_.c_str(), 1);
    auto [status, out] = privileged(path("missing.conf"), [] {
        host::Machine &m = host::machine();
        if (m.settings.com[0] != "/dev/ttyS0" || !m.settings.systemclock() || m.settings.rtc != "/dev/rtc0") return 10;
        if (std::getenv("TZ") || std::getenv("TZDIR")) return 11;
        return 0;
    });
    EXPECT_EQ(status, 0) << out;
    ::setenv("TZ", "Europe/Berlin", 1);
    auto [kept, out2] = privileged(path("missing.conf"), [] {
        host::machine();
        const char *tz = std::getenv("TZ");
        return tz && std::string(tz) == "Europe/Berlin" ? 0 : 12;
    });
    EXPECT_EQ(kept, 0) << out2;
    ::unsetenv("TZDIR");
    zone("UTC0");
}

// A link in the working directory (krondal.cfg to another's file, or
// krondal.dif to a system file) is not followed.
TEST_F(HostPrivilege, FilesOfTheWorkingDirectoryAreOpenedWithoutFollowingLinks)
{
    put("elsewhere", "T5551234\n");
    ::chmod(path("elsewhere").c_str(), 0666);
    fs::create_symlink(path("elsewhere"), path("krondal.cfg"));
    fs::create_symlink(path("elsewhere"), path("krondal.dif"));
    auto opens = [this] {
        fs::current_path(dir_);
        FILE *cfg = dosopen("krondal.cfg", "rt");
        uint16_t err = dosopenerr();
        FILE *dif = dosopen("krondal.dif", "at");
        return (cfg ? 1 : 0) | (dif ? 2 : 0) | (err << 2);
    };
    auto [plain, o1] = unprivileged(opens);
    EXPECT_EQ(plain & 3, 3) << o1;
    auto [priv, o2] = privileged(path("missing.conf"), opens);
    EXPECT_EQ(priv, 5 << 2) << o2;  // neither opens: access denied
    EXPECT_EQ(get("elsewhere"), "T5551234\n");
}

// The whole program, privileged, with a caller who points COM1 at a
// pseudo-terminal of a fake service and the clock at a file: the map
// file's port is taken (here one that is not there), the fake service
// hears nothing and no clock is set.
TEST_F(HostPrivilege, CallersFakeServiceIsNeverDialled)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of root's";
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    put("clock", "-2.5\n");
    put("krondal.conf", "KRONDAL_COM1=/nonexistent/ttyS0\nKRONDAL_CLOCK=" + path("mapclock") +
                            "\nKRONDAL_RTC=" + path("maprtc") + "\n");
    ::chmod(path("krondal.conf").c_str(), 0644);
    use({{"KRONDAL_COM1", ::ptsname(master)}, {"KRONDAL_CLOCK", path("clock")}});
    auto [status, out] = privileged(path("krondal.conf"), [this] {
        fs::current_path(dir_);
        std::string problem = host::startup();
        if (!problem.empty()) return 9;
        char arg0[] = "krondal", arg1[] = "-d";
        char *argv[] = {arg0, arg1, nullptr};
        return krondal(2, argv);
    });
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("COM1 (/nonexistent/ttyS0): cannot open"), std::string::npos) << out;
    EXPECT_NE(out.find("\n Port COM1 not present in configuration."), std::string::npos) << out;
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 100), 0) << "the fake service heard the program";
    EXPECT_EQ(get("clock"), "-2.5\n");
    EXPECT_FALSE(fs::exists(path("mapclock")));
    ::close(master);
}

}  // namespace
