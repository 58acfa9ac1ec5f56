// The host's time zone against the program's local time: the zone's rule
// in a year, the text that tells what differs and how to mend it, and the
// guard that refuses to set the machine's own clocks hours wrong while a
// virtual clock is set all the same, with a warning.
#include "tests/support/host_fixture.h"

#include "platform/host/offsetfile.h"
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

// Unix time of a UTC civil time.
std::time_t utc(int y, int mo, int d, int h, int mi = 0) { return host::civilutc(host::Civil{y, mo, d, h, mi, 0}); }

TEST_F(HostZone, ProgramsLocalTimeKeepsTheUsDates)
{
    const long mst = -7 * 3600;
    struct Case {
        std::time_t at;
        long off;
    } cases[] = {
        {utc(2026, 3, 8, 8, 59) + 59, mst}, {utc(2026, 3, 8, 9), mst + 3600},    // 02:00 standard time
        {utc(2026, 11, 1, 7, 59) + 59, mst + 3600}, {utc(2026, 11, 1, 8), mst},  // 02:00 daylight time
        {utc(2026, 1, 15, 12), mst}, {utc(2026, 7, 15, 12), mst + 3600},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(host::usoffset(mst, true, c.at), c.off) << c.at;
        EXPECT_EQ(host::usoffset(mst, false, c.at), mst) << c.at;
    }
}

// The guard compares, at the instant of the set, the program's local time
// with the zone's: a zone whose daylight saving keeps other dates than
// the program's differs on some days, and only then.
TEST_F(HostZone, MismatchAtTheInstantNamesBothOffsetsAndTheMends)
{
    zone("UTC0");
    EXPECT_EQ(host::zonemismatch(0, 0, 0, utc(2026, 6, 1, 12)), "");
    EXPECT_EQ(host::zonemismatch(-7, 1, -6 * 3600, utc(2026, 6, 1, 12)),
              "the configuration keeps local time at UTC-7 with daylight saving, at UTC-6 on 2026-06-01 12:00 UTC; "
              "TZ=UTC0 at UTC+0 then. Set TZ=<-07>7<-06>,M3.2.0,M11.1.0, or in krondal.cfg the UTC difference 0 and "
              "the daylight-saving flag 0.");

    struct Case {
        const char *tz;
        int utcdif, dsflag;
        std::time_t at;
        bool differs;
        const char *mend;  // what krondal.cfg should hold; null: only TZ mends it
    } cases[] = {
        {kMountain, -7, 1, utc(2026, 6, 1, 12), false, nullptr},
        {kMountain, -7, 0, utc(2026, 6, 1, 12), true, "the UTC difference -7 and the daylight-saving flag 1"},
        {kMountain, -7, 0, utc(2026, 1, 1, 12), false, nullptr},
        // Summer in December, standard time in July.
        {"Australia/Sydney", 10, 1, utc(2026, 12, 25, 5), true, nullptr},
        {"Australia/Sydney", 10, 0, utc(2026, 12, 25, 5), true, nullptr},
        {"Australia/Sydney", 10, 0, utc(2026, 7, 15, 5), false, nullptr},
        {"Australia/Sydney", 10, 1, utc(2026, 7, 15, 5), true, nullptr},
        // Between the US and the European March dates, and after both.
        {"Europe/Berlin", 1, 1, utc(2026, 3, 20, 12), true, nullptr},
        {"Europe/Berlin", 1, 1, utc(2026, 6, 1, 12), false, nullptr},
        // Arizona keeps no daylight saving: a configuration with it agrees
        // in winter only.
        {"MST7", -7, 1, utc(2026, 1, 15, 12), false, nullptr},
        {"MST7", -7, 1, utc(2026, 7, 15, 12), true, "the UTC difference -7 and the daylight-saving flag 0"},
        // An offset krondal.cfg cannot give.
        {"IST-5:30", 5, 0, utc(2026, 6, 1, 12), true, nullptr},
    };
    for (const Case &c : cases) {
        zone(c.tz);
        long progoff = host::usoffset(c.utcdif * 3600L, c.dsflag != 0, c.at);
        std::string text = host::zonemismatch(c.utcdif, c.dsflag, progoff, c.at);
        EXPECT_EQ(!text.empty(), c.differs) << c.tz << " " << c.at << ": " << text;
        if (!c.differs) continue;
        EXPECT_NE(text.find(std::string("; TZ=") + c.tz + " at "), std::string::npos) << text;
        if (c.mend)
            EXPECT_NE(text.find(std::string(", or in krondal.cfg ") + c.mend + "."), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("krondal.cfg"), std::string::npos) << text;

        // The TZ that the text proposes (its last words) agrees with the
        // configuration at every hour of the year.
        size_t at = text.find("Set TZ=");
        ASSERT_NE(at, std::string::npos) << text;
        size_t stop = text.find(", ", at);
        std::string tz = text.substr(at + 7, (stop == std::string::npos ? text.size() - 1 : stop) - at - 7);
        zone(tz.c_str());
        for (std::time_t t = utc(2026, 1, 1, 0); t < utc(2027, 1, 1, 0); t += 3600)
            ASSERT_EQ(host::zonemismatch(c.utcdif, c.dsflag, host::usoffset(c.utcdif * 3600L, c.dsflag != 0, t), t), "")
                << tz << " at " << t;
    }
}

// The guard sits in front of the sets. Without the system-call filter a
// fault here could set this machine's clock, so the test does not run.
TEST_F(HostZone, RealClocksAreRefusedInAnotherZone)
{
    if (!clocksetsrefused()) GTEST_SKIP() << "no filter against setting the system clock";
    use({{"KRONDAL_CLOCK", "system"}, {"KRONDAL_RTC", "/dev/krondal-test-rtc"}});
    zone("UTC0");
    const DosTime t{12, 0, 0, 10};
    const DosDate d{2026, 6, 1, 0};
    pczone(-7, 1, 1, &d, &t);
    const RtcTime rt{0x12, 0x00, 0x00, 1};
    const RtcDate rd{0x20, 0x26, 0x06, 0x01};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0xFF);
    EXPECT_EQ(dossetdate(&d), 0xFF);
    EXPECT_EQ(rtcsettime(&rt), 1);
    EXPECT_EQ(rtcsetdate(&rd), 1);
    std::string why = host::zonemismatch(-7, 1, -6 * 3600, utc(2026, 6, 1, 18));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": the system clock is not set: " + why + "\n" +
                  program_invocation_short_name + ": the RTC is not set: " + why + "\n");

    // In the zone the guard lets the set through; the filter refuses it.
    zone(kMountain);
    use({{"KRONDAL_CLOCK", "system"}});
    pczone(-7, 1, 1, &d, &t);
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
    const DosTime t{12, 0, 0, 10};
    const DosDate d{2026, 6, 1, 0};
    const RtcTime rt{0x12, 0x00, 0x00, 1};
    pczone(-7, 1, 1, &d, &t);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0x00);
    EXPECT_EQ(rtcsettime(&rt), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(program_invocation_short_name) + ": warning: " +
                  host::zonemismatch(-7, 1, -6 * 3600, utc(2026, 6, 1, 18)) + "\n");
    EXPECT_NE(get("clock"), "0\n");
    EXPECT_NE(get("rtc"), "0\n");

    zone(kMountain);
    host::reset();
    pczone(-7, 1, 1, &d, &t);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0x00);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// 01:30 comes twice on the day the clocks go back: at 07:30 UTC in
// daylight time and at 08:30 UTC in standard time. A set takes the reading
// that the time code's daylight saving means; told nothing, the one
// nearest the clock's own time.
TEST_F(HostZone, RepeatedAutumnHourTakesTheReadingMeant)
{
    zone(kMountain);
    const double first = double(utc(2026, 11, 1, 7, 30)), second = double(utc(2026, 11, 1, 8, 30));
    struct Case {
        int dshour;  // -1: not told
        std::time_t clock;
        double want;
    } cases[] = {
        {1, utc(2026, 11, 1, 8, 20), first},  {0, utc(2026, 11, 1, 7, 10), second},
        {1, utc(2026, 11, 1, 7, 10), first},  {0, utc(2026, 11, 1, 8, 20), second},
        {-1, utc(2026, 11, 1, 7, 10), first}, {-1, utc(2026, 11, 1, 8, 20), second},
    };
    const DosTime t{1, 30, 0, 10};
    const DosDate d{2026, 11, 1, 0};
    const RtcTime rt{0x01, 0x30, 0x00, 1};
    const RtcDate rd{0x20, 0x26, 0x11, 0x01};
    for (const Case &c : cases) {
        double off = double(c.clock) - double(host::realnow()) * 1e-9;
        put("clock", host::formatoffset(static_cast<host::Nanos>(off * 1e9)));
        put("rtc", host::formatoffset(static_cast<host::Nanos>(off * 1e9)));
        host::reset();
        if (c.dshour >= 0) pczone(-7, 1, static_cast<int16_t>(c.dshour), &d, &t);
        ASSERT_EQ(dossettime(&t), 0x00);
        ASSERT_EQ(dossetdate(&d), 0x00);
        ASSERT_EQ(rtcsettime(&rt), 0);
        ASSERT_EQ(rtcsetdate(&rd), 0);
        double now = double(host::realnow()) * 1e-9;
        EXPECT_NEAR(now + offset("clock"), c.want + 0.10, 0.05) << "told " << c.dshour << ", clock at " << c.clock;
        EXPECT_NEAR(now + offset("rtc"), c.want, 1.5) << "told " << c.dshour << ", clock at " << c.clock;
        DosTime back;
        dosgettime(&back);
        EXPECT_EQ(back.hour, 1);
        EXPECT_EQ(back.min, 30);
    }
}

}  // namespace
