// The host's time zone against the program's local time: the zone's rule
// in a year, the text that tells what differs and how to mend it, and the
// guard that refuses to set the machine's own clocks hours wrong while a
// virtual clock is set all the same, with a warning.
#include "host_fixture.h"

#include "platform/host/zone.h"
#include "platform/platform.h"
#include "tests/support/notimeset.h"

namespace {

const char kMountain[] = "MST7MDT,M3.2.0,M11.1.0";

class HostZone : public HostMachine {};

TEST_F(HostZone, RuleOfTheZoneInAYear)
{
    struct Case {
        const char *tz;
        int year;
        long stdoff;
        bool dst;
    } cases[] = {
        {"UTC0", 2026, 0, false},
        {kMountain, 2026, -7 * 3600, true},
        {"MST7", 2026, -7 * 3600, false},                        // Arizona
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2026, 10 * 3600, true},  // winter in July
        {"IST-5:30", 2026, 5 * 3600 + 1800, false},
        {"America/Sao_Paulo", 2018, -3 * 3600, true},  // gave daylight saving up in 2019
        {"America/Sao_Paulo", 2020, -3 * 3600, false},
    };
    for (const Case &c : cases) {
        zone(c.tz);
        host::ZoneRule r = host::zonerule(c.year);
        EXPECT_EQ(r.stdoff, c.stdoff) << c.tz << " " << c.year;
        EXPECT_EQ(r.dst, c.dst) << c.tz << " " << c.year;
    }
}

TEST_F(HostZone, MismatchNamesBothOffsetsAndTheMends)
{
    zone("UTC0");
    EXPECT_EQ(host::zonemismatch(0, 0, 2026), "");
    EXPECT_EQ(host::zonemismatch(-7, 1, 2026),
              "the configuration keeps local time at UTC-7 with daylight saving, TZ=UTC0 at UTC+0 without daylight "
              "saving in 2026. Set TZ=<-07>7<-06>,M3.2.0,M11.1.0, or in krondal.cfg the UTC difference 0 and the "
              "daylight-saving flag 0.");
    zone(kMountain);
    EXPECT_EQ(host::zonemismatch(-7, 1, 2026), "");
    EXPECT_NE(host::zonemismatch(-7, 0, 2026).find("UTC-7 without daylight saving, TZ=" + std::string(kMountain) +
                                                   " at UTC-7 with daylight saving"),
              std::string::npos);
    EXPECT_NE(host::zonemismatch(-6, 1, 2026), "");
    // An offset krondal.cfg cannot give: only TZ mends it.
    zone("IST-5:30");
    std::string india = host::zonemismatch(5, 0, 2026);
    EXPECT_NE(india.find("TZ=IST-5:30 at UTC+5:30 without"), std::string::npos) << india;
    EXPECT_EQ(india.find("krondal.cfg"), std::string::npos) << india;

    // The TZ that the text proposes (here its last words) is one the
    // configuration agrees with.
    struct Config {
        int utcdif, dsflag;
    } configs[] = {{-7, 1}, {-5, 0}, {0, 1}, {1, 1}, {10, 0}, {-12, 0}};
    for (const Config &c : configs) {
        zone("IST-5:30");
        std::string text = host::zonemismatch(c.utcdif, c.dsflag, 2026);
        size_t at = text.find("Set TZ=");
        ASSERT_NE(at, std::string::npos) << text;
        std::string tz = text.substr(at + 7, text.size() - at - 8);
        zone(tz.c_str());
        EXPECT_EQ(host::zonemismatch(c.utcdif, c.dsflag, 2026), "") << tz;
    }
}

// The guard sits in front of the sets. Without the system-call filter a
// fault here could set this machine's clock, so the test does not run.
TEST_F(HostZone, RealClocksAreRefusedInAnotherZone)
{
    if (!clocksetsrefused()) GTEST_SKIP() << "no filter against setting the system clock";
    use({{"KRONDAL_CLOCK", "system"}, {"KRONDAL_RTC", "/dev/krondal-test-rtc"}});
    zone("UTC0");
    pczone(-7, 1, 2026);
    const DosTime t{12, 0, 0, 10};
    const DosDate d{2026, 6, 1, 0};
    const RtcTime rt{0x12, 0x00, 0x00, 1};
    const RtcDate rd{0x20, 0x26, 0x06, 0x01};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0xFF);
    EXPECT_EQ(dossetdate(&d), 0xFF);
    EXPECT_EQ(rtcsettime(&rt), 1);
    EXPECT_EQ(rtcsetdate(&rd), 1);
    std::string why = host::zonemismatch(-7, 1, 2026);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": the system clock is not set: " + why + "\n" +
                  program_invocation_short_name + ": the RTC is not set: " + why + "\n");

    // In the zone the guard lets the set through; the filter refuses it.
    zone(kMountain);
    use({{"KRONDAL_CLOCK", "system"}});
    pczone(-7, 1, 2026);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0xFF);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(HostZone, VirtualClocksAreSetWithAWarning)
{
    put("clock", "0\n");
    put("rtc", "0\n");
    host::reset();
    zone("UTC0");
    pczone(-7, 1, 2026);
    const DosTime t{12, 0, 0, 10};
    const RtcTime rt{0x12, 0x00, 0x00, 1};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0x00);
    EXPECT_EQ(rtcsettime(&rt), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": warning: " + host::zonemismatch(-7, 1, 2026) + "\n");
    EXPECT_NE(get("clock"), "0\n");
    EXPECT_NE(get("rtc"), "0\n");

    zone(kMountain);
    host::reset();
    pczone(-7, 1, 2026);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0x00);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
