// The host's real-time clock: local time as DOS sees it against a Linux
// RTC in UTC (or in local time), and the virtual RTC file.
#include "tests/support/host_fixture.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/host/rtcconv.h"
#include "platform/platform.h"

namespace {

using host::Civil;

bool same(const Civil &a, const Civil &b)
{
    return a.year == b.year && a.mon == b.mon && a.day == b.day && a.hour == b.hour && a.min == b.min &&
           a.sec == b.sec;
}

std::string show(const Civil &c)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.mon, c.day, c.hour, c.min, c.sec);
    return buf;
}

class HostRtc : public HostMachine {};

TEST_F(HostRtc, UtcRtcReadsAsLocalTimeAndBack)
{
    zone("MST7MDT,M3.2.0,M11.1.0");
    struct Case {
        const char *what;
        Civil rtc, local;
    } cases[] = {
        {"winter, across midnight and the year", {2024, 1, 1, 6, 30, 15}, {2023, 12, 31, 23, 30, 15}},
        {"summer time", {2024, 7, 1, 5, 0, 0}, {2024, 6, 30, 23, 0, 0}},
        {"leap day", {2024, 2, 29, 20, 0, 59}, {2024, 2, 29, 13, 0, 59}},
        {"the hour after the spring change", {2024, 3, 10, 9, 0, 0}, {2024, 3, 10, 3, 0, 0}},
    };
    for (const Case &c : cases) {
        Civil local = host::rtctolocal(c.rtc, false);
        EXPECT_TRUE(same(local, c.local)) << c.what << ": " << show(local);
        Civil back = host::localtortc(c.local, false);
        EXPECT_TRUE(same(back, c.rtc)) << c.what << ": " << show(back);
        // An RTC that keeps local time needs no conversion.
        EXPECT_TRUE(same(host::rtctolocal(c.local, true), c.local)) << c.what;
        EXPECT_TRUE(same(host::localtortc(c.local, true), c.local)) << c.what;
    }
}

TEST_F(HostRtc, AdjustmentFileSaysWhetherTheRtcKeepsLocalTime)
{
    EXPECT_TRUE(host::adjtimelocal("0.000000 1700000000 0.000000\n1700000000\nLOCAL\n"));
    EXPECT_FALSE(host::adjtimelocal("0.000000 1700000000 0.000000\n1700000000\nUTC\n"));
    EXPECT_FALSE(host::adjtimelocal("0.0 0 0.0\n0\n"));  // no third line: UTC, as hwclock takes it
    EXPECT_FALSE(host::adjtimelocal(""));
}

TEST_F(HostRtc, PackedBcdIsCheckedDigitByDigitAndAgainstTheRange)
{
    EXPECT_EQ(host::bcdvalue(0x59, 0, 59), 59);
    EXPECT_EQ(host::bcdvalue(0x00, 0, 59), 0);
    EXPECT_EQ(host::bcdvalue(0x5A, 0, 59), -1);
    EXPECT_EQ(host::bcdvalue(0xA0, 0, 99), -1);
    EXPECT_EQ(host::bcdvalue(0x24, 0, 23), -1);
    EXPECT_EQ(host::bcdvalue(0x00, 1, 12), -1);
    EXPECT_EQ(host::bcdbyte(59), 0x59);
    EXPECT_EQ(host::bcdbyte(7), 0x07);
}

// A missing file is an RTC that agrees with the system clock; a set
// keeps the date (or the time) and goes to the file as an offset.
TEST_F(HostRtc, VirtualRtcReadsAndSetsLocalTimeThroughItsFile)
{
    zone("MST7MDT,M3.2.0,M11.1.0");
    RtcTime t{};
    RtcDate d{};
    ASSERT_EQ(rtcgettime(&t), 0);
    ASSERT_EQ(rtcgetdate(&d), 0);
    std::time_t now = std::time(nullptr);
    Civil sys = host::localcivil(now);
    Civil rtc{(d.century >> 4) * 1000 + (d.century & 15) * 100 + (d.year >> 4) * 10 + (d.year & 15),
              host::bcdvalue(d.mon, 1, 12), host::bcdvalue(d.day, 1, 31), host::bcdvalue(t.hour, 0, 23),
              host::bcdvalue(t.min, 0, 59), host::bcdvalue(t.sec, 0, 59)};
    EXPECT_LE(std::abs(double(host::civillocal(rtc) - now)), 1.0) << show(rtc) << " against " << show(sys);

    // Set a time of day one hour behind; the date stays today's.
    Civil target = host::localcivil(now - 3600);
    RtcTime set{host::bcdbyte(target.hour), host::bcdbyte(target.min), host::bcdbyte(target.sec), 1};
    ASSERT_EQ(rtcsettime(&set), 0);
    double expected = double(host::civillocal(Civil{sys.year, sys.mon, sys.day, target.hour, target.min, target.sec})) -
                      double(now);
    EXPECT_NEAR(offset("rtc"), expected, 1.5);
    ASSERT_EQ(rtcgettime(&t), 0);
    EXPECT_EQ(t.hour, set.hour);
    EXPECT_EQ(t.dst, 1);  // the daylight-saving option reads as last set

    // Set 1999-12-31: the time of day runs on from the set above.
    RtcDate y2k{0x19, 0x99, 0x12, 0x31};
    ASSERT_EQ(rtcsetdate(&y2k), 0);
    ASSERT_EQ(rtcgetdate(&d), 0);
    EXPECT_EQ(d.century, 0x19);
    EXPECT_EQ(d.year, 0x99);
    EXPECT_EQ(d.mon, 0x12);
    EXPECT_EQ(d.day, 0x31);
    ASSERT_EQ(rtcgettime(&t), 0);
    EXPECT_EQ(t.hour, set.hour);

    // The next run of the program finds the same clock in the file.
    host::reset();
    ASSERT_EQ(rtcgetdate(&d), 0);
    EXPECT_EQ(d.year, 0x99);
}

TEST_F(HostRtc, FailuresSetTheCarry)
{
    RtcTime badtime{0x24, 0x00, 0x00, 0};
    RtcTime badbcd{0x12, 0x5A, 0x00, 0};
    RtcDate baddate{0x20, 0x23, 0x02, 0x30};
    RtcDate badcentury{0x21, 0x00, 0x01, 0x01};
    EXPECT_EQ(rtcsettime(&badtime), 1);
    EXPECT_EQ(rtcsettime(&badbcd), 1);
    EXPECT_EQ(rtcsetdate(&baddate), 1);
    EXPECT_EQ(rtcsetdate(&badcentury), 1);
    EXPECT_FALSE(std::filesystem::exists(path("rtc")));  // nothing was written

    RtcTime t{};
    RtcDate d{};
    RtcTime ok{0x12, 0x00, 0x00, 0};
    RtcDate okdate{0x20, 0x26, 0x06, 0x01};
    // A file that holds anything but an offset (here a difference file) is
    // not a stopped RTC but someone's data: the machine does not start,
    // and a set never writes it.
    for (const char *text : {"not a number\n", "26-12-25 10:00:00   -0.000761551s    -1.00s\n"}) {
        put("rtc", text);
        host::reset();
        EXPECT_EQ(host::startup(), "KRONDAL_RTC file " + path("rtc") + ": does not hold one number of seconds");
        EXPECT_EQ(rtcgettime(&t), 1);
        EXPECT_EQ(rtcgetdate(&d), 1);
        EXPECT_EQ(rtcsettime(&ok), 1);
        EXPECT_EQ(rtcsetdate(&okdate), 1);
        EXPECT_EQ(get("rtc"), text);
    }

    // A file that cannot be written: the set is refused, with the reason.
    use({{"KRONDAL_RTC", path("nodir/rtc")}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rtcsettime(&ok), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) +
                                                            ": KRONDAL_RTC file " + path("nodir/rtc") +
                                                            ": cannot be set: " + std::strerror(ENOENT) + "\n");

    // A FIFO in the place of the file or of the device: refused at once.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    use({{"KRONDAL_RTC", path("fifo")}});
    EXPECT_EQ(host::startup(), "KRONDAL_RTC file " + path("fifo") + ": not a regular file");
    std::string devfifo = "/dev/shm/krondal-test-rtc-" + std::to_string(::getpid());
    ASSERT_EQ(::mkfifo(devfifo.c_str(), 0600), 0);
    use({{"KRONDAL_RTC", devfifo}});
    EXPECT_EQ(host::startup(), "");
    EXPECT_EQ(rtcgettime(&t), 1);
    EXPECT_EQ(rtcsettime(&ok), 1);
    ::unlink(devfifo.c_str());

    // No RTC device.
    use({{"KRONDAL_RTC", "/dev/nonexistent-rtc"}});
    EXPECT_EQ(rtcgettime(&t), 1);
    EXPECT_EQ(rtcsettime(&ok), 1);
}

}  // namespace
