// The host's DOS clock and BIOS tick count: a virtual clock in its offset
// file, readings that move only at tick edges, DOS's checks on a set, and
// the waits of a poll loop that keep tickfrac's resolution.
#include "tests/support/host_fixture.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "clock/clock.h"
#include "platform/host/offsetfile.h"
#include "platform/host/timebase.h"
#include "platform/platform.h"

namespace {

constexpr double kTick = 65536.0 / 1193182.0;

double wall() { return double(host::realnow()) * 1e-9; }

// The DOS clock now, as seconds of the local day.
double dosday()
{
    DosTime t;
    dosgettime(&t);
    return t.hour * 3600.0 + t.min * 60.0 + t.sec + t.hund * 0.01;
}

// Seconds since the local midnight of a Unix time (the zone is UTC).
double dayof(double unix) { return std::fmod(unix, 86400.0); }

// Polls the tick count until it changes; returns the new low word.
uint16_t nextedge()
{
    uint16_t ref = static_cast<uint16_t>(biosticks(nullptr));
    uint16_t now;
    while ((now = static_cast<uint16_t>(biosticks(nullptr))) == ref) {
    }
    return now;
}

class HostClock : public HostMachine {};

TEST_F(HostClock, OffsetTextIsExactBothWays)
{
    struct Case {
        const char *text;
        host::Nanos ns;
    } cases[] = {{"0.1\n", 100000000}, {"-25200.1", -25200100000000}, {" +3 ", 3000000000},
                 {"1.0000000019", 1000000001}, {".5", 500000000}};
    for (const Case &c : cases) {
        host::Nanos v = 0;
        ASSERT_TRUE(host::parseoffset(c.text, v)) << c.text;
        EXPECT_EQ(v, c.ns) << c.text;
        host::Nanos back = 0;
        ASSERT_TRUE(host::parseoffset(host::formatoffset(v), back));
        EXPECT_EQ(back, v) << c.text;
    }
    host::Nanos v;
    for (const char *bad : {"", "-", "1.2.3", "12s", "1e3", "nan"}) EXPECT_FALSE(host::parseoffset(bad, v)) << bad;

    // No clock reaches further than from 1970 to the end of 2107; a number
    // beyond is refused before any arithmetic can overflow.
    for (const char *far : {"4354819200", "-4354819200", "+4354819200.000000000"}) {
        ASSERT_TRUE(host::parseoffset(far, v)) << far;
        EXPECT_EQ(v < 0 ? -v : v, 4354819200LL * 1000000000LL) << far;
    }
    for (const char *far : {"4354819200.000000001", "-4354819201", "9000000000", "90000000000",
                            "-99999999999999999999999", "00000000000000000000004354819201"})
        EXPECT_FALSE(host::parseoffset(far, v)) << far;
}

// A clock file that is not a regular file (a FIFO would block the start
// for ever) stops the machine before anything is read or written.
TEST_F(HostClock, ClockFileThatIsNotARegularFileStopsTheMachine)
{
    ASSERT_EQ(::mkfifo(path("clock").c_str(), 0600), 0);
    host::reset();
    EXPECT_EQ(host::startup(), "KRONDAL_CLOCK file " + path("clock") + ": not a regular file");
    std::filesystem::remove(path("clock"));
    std::filesystem::create_directory(path("clock"));
    host::reset();
    EXPECT_EQ(host::startup(), "KRONDAL_CLOCK file " + path("clock") + ": not a regular file");
}

// A clock file with anything after its number, a NUL too, is not a clock:
// the machine does not start, and the reason names what is wrong.
TEST_F(HostClock, ClockFileWithMoreThanItsNumberStopsTheMachine)
{
    using namespace std::string_literals;
    const struct {
        std::string text;
        const char *why;
    } cases[] = {
        {"1.5\0junk"s, "holds a NUL character"},
        {"1.5\0"s, "holds a NUL character"},
        {"1.5 junk", "does not hold one number of seconds"},
    };
    for (const auto &e : cases) {
        SCOPED_TRACE(e.why);
        put("clock", e.text);
        host::reset();
        EXPECT_EQ(host::startup(), "KRONDAL_CLOCK file " + path("clock") + ": " + e.why);
        host::Nanos v;
        EXPECT_FALSE(host::parseoffset(e.text, v));
    }
}

// A set goes through a link to the file it names; a read-only file is
// left as it is, and a directory where no file can be made, too, each
// with the reason on standard error.
TEST_F(HostClock, SetWritesThroughALinkAndRefusesWhatMayNotBeWritten)
{
    put("real", "5\n");
    std::filesystem::create_symlink(path("real"), path("clock"));
    host::reset();
    DosTime t{12, 0, 0, 10};
    ASSERT_EQ(dossettime(&t), 0x00);
    EXPECT_TRUE(std::filesystem::is_symlink(path("clock")));
    EXPECT_NE(get("real"), "5\n");

    put("real", "5\n");
    std::filesystem::permissions(path("real"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    host::reset();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dossettime(&t), 0xFF);
    EXPECT_EQ(dossettime(&t), 0xFF);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) +
                                                            ": KRONDAL_CLOCK file " + path("clock") +
                                                            ": cannot be set: the file is read-only\n");
    EXPECT_EQ(get("real"), "5\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path("clock")));

    // A directory the user may not write in.
    std::filesystem::create_directory(path("locked"));
    using std::filesystem::perms;
    std::filesystem::permissions(path("locked"), perms::owner_read | perms::owner_exec | perms::others_read |
                                                     perms::others_exec);
    use({{"KRONDAL_CLOCK", path("locked/clock")}});
    auto [status, err] = unprivileged([] {
        DosTime t{12, 0, 0, 10};
        return dossettime(&t);
    });
    EXPECT_EQ(status, 0xFF);
    EXPECT_EQ(err, std::string(program_invocation_short_name) + ": KRONDAL_CLOCK file " + path("locked/clock") +
                       ": cannot be set: " + std::strerror(EACCES) + "\n");
    EXPECT_FALSE(std::filesystem::exists(path("locked/clock")));
}

TEST_F(HostClock, MissingFileIsTheSystemClockAndABadOneStopsTheMachine)
{
    EXPECT_EQ(host::startup(), "");
    double lag = dayof(wall()) - dosday();
    EXPECT_GE(lag, -0.001);
    EXPECT_LE(lag, kTick + 0.011);  // the latest tick edge, hundredths cut off

    put("clock", "3600.25\n");
    host::reset();
    lag = dayof(wall() + 3600.25) - dosday();
    EXPECT_GE(lag, -0.001);
    EXPECT_LE(lag, kTick + 0.011);

    put("clock", "ten seconds\n");
    host::reset();
    EXPECT_NE(host::startup().find(path("clock")), std::string::npos) << host::startup();
}

// The set goes to the file so that the virtual clock reads the set time
// at the moment of the set; the system clock is not touched.
TEST_F(HostClock, SettingTimeAndDateRewritesTheOffset)
{
    DosDate d0;
    dosgetdate(&d0);
    DosTime t{12, 34, 56, 10};
    double before = wall();
    ASSERT_EQ(dossettime(&t), 0x00);
    double after = wall();
    double target = std::floor(before / 86400.0) * 86400.0 + 12 * 3600 + 34 * 60 + 56.10;
    double off = offset("clock");
    EXPECT_GE(off, target - after - 0.0005);
    EXPECT_LE(off, target - before + 0.0005);
    DosTime r;
    dosgettime(&r);
    EXPECT_EQ(r.hour, 12);
    EXPECT_EQ(r.min, 34);
    EXPECT_LE(std::abs((r.sec + r.hund * 0.01) - 56.10), kTick + 0.011);
    DosDate d;
    dosgetdate(&d);
    EXPECT_EQ(d.year, d0.year);  // the date stays (unless midnight passed)
    EXPECT_EQ(d.day, d0.day);

    // A date 2000-02-29 keeps the time of day: the offset moves by whole days.
    DosDate leap{2000, 2, 29, 0};
    ASSERT_EQ(dossetdate(&leap), 0x00);
    double moved = offset("clock") - off;
    EXPECT_NEAR(moved / 86400.0, std::round(moved / 86400.0), 1e-6);
    dosgetdate(&d);
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.mon, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(d.dow, 2);  // a Tuesday
    dosgettime(&r);
    EXPECT_EQ(r.hour, 12);
    EXPECT_EQ(r.min, 34);

    // The next run finds the clock where this one left it.
    host::reset();
    dosgetdate(&d);
    EXPECT_EQ(d.year, 2000);
}

TEST_F(HostClock, SetsThatDosRefusesLeaveTheClock)
{
    put("clock", "-7.5\n");
    host::reset();
    const DosTime badtimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}};
    for (const DosTime &t : badtimes) EXPECT_EQ(dossettime(&t), 0xFF);
    const DosDate baddates[] = {{1979, 12, 31, 0}, {2100, 1, 1, 0}, {2023, 2, 29, 0}, {2024, 4, 31, 0},
                                {2024, 13, 1, 0},  {2024, 0, 1, 0},  {2024, 1, 0, 0}};
    for (const DosDate &d : baddates) EXPECT_EQ(dossetdate(&d), 0xFF) << d.year << "-" << int(d.mon) << "-" << int(d.day);
    EXPECT_EQ(get("clock"), "-7.5\n");
    const DosDate good[] = {{1980, 1, 1, 0}, {2099, 12, 31, 0}, {2024, 2, 29, 0}};
    for (const DosDate &d : good) EXPECT_EQ(dossetdate(&d), 0x00);

    // A clock file that cannot be written: DOS refuses the set.
    use({{"KRONDAL_CLOCK", path("nodir/clock")}});
    DosTime t{12, 0, 0, 0};
    EXPECT_EQ(dossettime(&t), 0xFF);
}

// The hundredths move at the tick edges and only there, in steps of 5 or
// 6, and an edge comes every 54.9 ms.
TEST_F(HostClock, ReadingsMoveOnlyAtTickEdges)
{
    nextedge();
    std::vector<double> edges;
    uint32_t ticks = biosticks(nullptr);
    DosTime last;
    dosgettime(&last);
    double start = wall();
    while (edges.size() < 12 && wall() - start < 2) {
        DosTime t;
        dosgettime(&t);
        uint32_t k = biosticks(nullptr);
        int step = (t.sec * 100 + t.hund - last.sec * 100 - last.hund + 6000) % 6000;
        if (step != 0) {
            EXPECT_TRUE(step == 5 || step == 6) << step;
            EXPECT_NE(k, ticks) << "the DOS time moved without a tick";
            edges.push_back(wall());
        } else {
            EXPECT_EQ(k, ticks) << "a tick without a move of the DOS time";
        }
        last = t;
        ticks = k;
    }
    ASSERT_EQ(edges.size(), 12u);
    double span = (edges.back() - edges.front()) / 11;
    EXPECT_NEAR(span, kTick, 0.001);
}

// tickfrac polls the tick count as fast as the machine answers: the waits
// of its reads still give it a resolution better than 1 percent, at a
// known place within the tick. Another process taking the processor can
// only spoil a try, so the best of three counts.
TEST_F(HostClock, TickfracKnowsWhereInTheTickItIs)
{
    const host::TickGrid &grid = host::machine().grid;
    for (double share : {0.1, 0.5, 0.9}) {
        double best = 100;
        for (int tries = 0; tries < 3 && best > 1.0; ++tries) {
            nextedge();
            timespec ts{0, static_cast<long>(share * kTick * 1e9)};
            nanosleep(&ts, nullptr);
            host::Nanos now = host::monotonow();
            double gone = double(now - grid.edge(grid.tickat(now))) * 1e-9 / kTick;
            float left = tickfrac();
            best = std::min(best, std::abs(left - 100.0 * (1 - gone)));
        }
        EXPECT_LE(best, 1.0) << "at " << share << " of the tick";
    }
}

TEST_F(HostClock, APollLoopWaitsBetweenReadsYetResolvesThePercent)
{
    nextedge();
    uint16_t ref = static_cast<uint16_t>(biosticks(nullptr));
    long polls = 0;
    for (int edges = 0; edges < 10; ++polls) {
        uint16_t now = static_cast<uint16_t>(biosticks(nullptr));
        if (now != ref) ++edges;
        ref = now;
    }
    double pertick = polls / 10.0;
    EXPECT_GE(pertick, 100);  // 1 percent of a tick or better
    EXPECT_LE(pertick, 400);  // and the loop sleeps between its reads
}

// The tick count's midnight flag, as on a PC: the read that finds the new
// day returns it and clears it, a program can hand it back, and a DOS
// clock read takes it (the host's date is right whoever takes it).
TEST_F(HostClock, MidnightFlagIsTakenByDosReadsAndCanBeHandedBack)
{
    // The virtual clock 0.2 s before the next midnight (the zone is UTC).
    double tomidnight = 86400.0 - dayof(wall());
    put("clock", host::formatoffset(static_cast<host::Nanos>((tomidnight - 0.2) * 1e9)) + "\n");
    host::reset();
    uint8_t flag = 9;
    uint32_t last = biosticks(&flag);
    EXPECT_EQ(flag, 0);
    double until = wall() + 2.0;
    uint32_t now;
    while ((now = biosticks(&flag)) >= last && wall() < until) {
        ASSERT_EQ(flag, 0);
        last = now;
    }
    ASSERT_LT(now, last) << "no midnight";
    EXPECT_EQ(flag, 1);
    biosticks(&flag);
    EXPECT_EQ(flag, 0);
    biosmidnight(1);
    biosticks(&flag);
    EXPECT_EQ(flag, 1);
    biosmidnight(flag);
    DosTime t;
    dosgettime(&t);
    biosticks(&flag);
    EXPECT_EQ(flag, 0);
}

}  // namespace
