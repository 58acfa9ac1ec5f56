// Whole calls of the host builds of krondal and krondalb, with a virtual
// clock file and a virtual RTC file: one of each build in real time on a
// pseudo-terminal, dorpsim serving the modem and the service on its other
// end (the proof that the real path works; about half a minute each), the
// rest in the simulated world of virtual time, where the same stand-ins
// serve a simulated serial device and a call takes a few milliseconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/uucplock.h"
#include "platform/host/zone.h"
#include "tests/support/hostcall.h"
#include "tests/support/process.h"
#include "tests/support/notimeset.h"

namespace {

namespace fs = std::filesystem;
using proc::Ended;
using proc::Process;
using proc::slurp;
using proc::tool;

class HostCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = hostcall::scratch("host_call_");
        for (const char *p : {"krondal", "krondalb", "dorpsim"})
            ASSERT_TRUE(fs::exists(tool(p))) << tool(p) << " is not built";
        std::ofstream(dir_ / "clock") << "-2.5\n";  // a computer clock 2.5 s slow
        std::ofstream(dir_ / "rtc") << "-3\n";
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // One call of `program` in the simulated world with the stand-ins'
    // options `dorpopts`, the machine's environment changed by `env`,
    // the world's by `world`.
    Ended call(const std::string &program, std::vector<std::string> dorpopts,
               const std::map<std::string, std::string> &env = {}, const std::map<std::string, std::string> &world = {})
    {
        real_ = false;
        return hostcall::simcall(dir_, program, std::move(dorpopts), {"-d"}, env, world);
    }
    // The same against dorpsim on a pseudo-terminal, in real time.
    Ended realcall(const std::string &program)
    {
        real_ = true;
        return hostcall::call(dir_, program, {});
    }
    Ended run(const std::string &program, const std::string &com1, std::vector<std::string> args = {"-d"},
              const std::map<std::string, std::string> &env = {})
    {
        return hostcall::run(dir_, program, com1, std::move(args), env);
    }
    double offset(const char *name) const { return std::stod(slurp(dir_ / name)); }
    // A call of krondal in the simulated world that stops, once its port
    // is open (a second of virtual time into it), until the file `go` is
    // there; `go`.paused says it has stopped.
    std::unique_ptr<Process> paused(const fs::path &go)
    {
        auto p = hostcall::start(dir_, "krondal", hostcall::kSimDevice, {"-d"},
                                 hostcall::simenv(dir_, {}, {{"SIMWORLD_EVENT", "pause:" + go.string()},
                                                             {"SIMWORLD_WHEN", "1"}}));
        for (int i = 0; i < 3000 && !fs::exists(go.string() + ".paused"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return p;
    }

    // When, against its second, the marker of the line whose time the
    // comparison shows ("VELM time") reached the program's port, from
    // dorpsim's marks: minutes and seconds are the same in any zone.
    double markerlead(const std::string &out) const
    {
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("\n VELM time    = ..-..-.. ..:(..:..)\\.00"))) return 1e9;
        std::string marks = slurp(dir_ / "marks");
        std::smatch k;
        std::regex line("mark \\d+ . due \\S+T..:" + m[1].str() + "\\.(\\d+)Z at \\S+T..:..:(..\\.\\d+)Z");
        if (!std::regex_search(marks, k, line)) return 1e9;
        double due = std::stoi(m[1].str().substr(3)) + std::stod("0." + k[1].str());
        double at = std::stod(k[2]);
        if (at > due + 30) at -= 60;  // the marker came in the minute before
        return at - due;
    }

    // A call that set the clocks: the virtual clock on the service's time
    // (which is the system clock's) to within 2 ms in real time, to within
    // the program's waits of a few hundred microseconds in virtual time;
    // the RTC on the received second, set after the DOS clock some ticks
    // after the marker, so up to a quarter second behind; and the
    // comparison reporting what the clock was when the next marker came.
    void expectset(const Ended &r)
    {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n CMOS clock set."), std::string::npos) << r.out;
        double clock = offset("clock");
        EXPECT_NEAR(clock, 0.0, real_ ? 0.002 : 0.0003) << slurp(dir_ / "marks");
        EXPECT_LE(offset("rtc"), real_ ? 0.02 : 0.001);
        EXPECT_GE(offset("rtc"), -0.25);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\n Computer clock (fast|slow) by ([0-9.]+) seconds\\.\n"))) << r.out;
        // The reading at a tick edge, its hundredths cut off, plus tickfrac's
        // share; it follows the marker's arrival by the program's wake-up,
        // which a busy machine may stretch to a few milliseconds (none in
        // virtual time, where the same bounds hold without that slack).
        double reported = (m[1] == "fast" ? 1 : -1) * std::stod(m[2]);
        double lead = markerlead(r.out);
        ASSERT_LT(lead, 1.0) << "no mark for the compared line:\n" << slurp(dir_ / "marks");
        EXPECT_GE(reported, clock + lead - 0.0105) << "the marker came " << lead << " s from its second";
        EXPECT_LE(reported, clock + lead + 0.005) << "the marker came " << lead << " s from its second";
        EXPECT_NE(r.out.find("\nClocks agree to within 1 computer clock tick.\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n Time agrees to within 1 second.\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(" Hangup Completed."), std::string::npos) << r.out;
    }

    fs::path dir_;
    bool real_ = false;
};

// In real time, on a pseudo-terminal.
TEST_F(HostCall, KrondalSetsTheClockToTheServicesTime) { expectset(realcall("krondal")); }

TEST_F(HostCall, KrondalbSetsTheClockTheSameWay)
{
    Ended r = realcall("krondalb");
    expectset(r);
    EXPECT_NE(r.out.find("\n i/o via calls to BIOS routines."), std::string::npos);
}

// Written on DOS: CR LF line ends. Redial after a busy line; the
// difference file gets its record, in DOS text too.
TEST_F(HostCall, BusyThenConnectWithRetryFromADosConfiguration)
{
    std::ofstream(dir_ / "krondal.cfg", std::ios::binary) << "T5551234\r\n1ebnsar\r\nm\r\n1\r\n1\r\n";
    Ended r = call("krondal", {"--modem", "busy,connect:1200"});
    expectset(r);
    EXPECT_NE(r.out.find("\n modem answer= BUSY\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n Dialing again, 3 re-tries left."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n modem answer= CONNECT\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n Up to 3 retries if BUSY or NO ANSWER"), std::string::npos) << r.out;
    // Measured before the set: 2.5 s slow, the CMOS clock 3 s; then, of
    // the same time, what the set left.
    std::string dif = slurp(dir_ / "krondal.dif");
    EXPECT_TRUE(std::regex_match(dif, std::regex("([ 0-9]\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)   -2\\.(4[89]|5[01])\\ds    "
                                                 "-[23]\\.00s\r\n\\1   [ -]0\\.0\\d\\ds    [ -][01]\\.00s\r\n")))
        << dif;
}

// A device that does not open, or is not a terminal, is a port not
// installed; standard error says which and why.
TEST_F(HostCall, ComDeviceThatIsNoSerialPortEndsTheProgramWithItsMessage)
{
    struct Case {
        const char *device, *why;
    } cases[] = {{"/nonexistent/ttyS0", "cannot open"}, {"/dev/null", "not a serial device"}};
    for (const Case &c : cases) {
        Ended r = run("krondal", c.device);
        EXPECT_EQ(r.status, 2) << c.device;
        EXPECT_NE(r.out.find("\n Initializing COM port.\n Port COM1 not present in configuration."), std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "krondal: COM1 (" + std::string(c.device) + "): " + c.why + ": " +
                             std::strerror(c.why[0] == 'c' ? ENOENT : ENOTTY) + "\n");
        EXPECT_EQ(offset("clock"), -2.5);  // nothing was set
    }
}

// Two programs on one port: the second finds the first's lock, says who
// holds the port and ends as for a port not installed; the first's call
// goes on unspoiled. The first stops, once its port is open, until the
// second has ended (a second of virtual time into its call); both run
// in the simulated world, on the same device name.
TEST_F(HostCall, SecondProgramOnThePortFindsItInUse)
{
    const fs::path go = dir_ / "go";
    auto first = paused(go);
    ASSERT_TRUE(fs::exists(go.string() + ".paused")) << first->out();
    Ended second = hostcall::start(dir_, "krondal", hostcall::kSimDevice, {"-d"}, hostcall::simenv(dir_, {}, {}, "world2"),
                                   "second")
                       ->wait(std::chrono::seconds(20));
    std::ofstream(go) << "";
    EXPECT_EQ(second.status, 2) << second.out << second.err;
    EXPECT_NE(second.out.find("\n Port COM1 not present in configuration."), std::string::npos) << second.out;
    EXPECT_EQ(second.err, "krondal: COM1 (" + std::string(hostcall::kSimDevice) + "): in use by process " +
                              std::to_string(first->pid()) + "\n");
    expectset(first->wait(std::chrono::seconds(150)));
    EXPECT_FALSE(fs::exists(dir_ / host::lockname(hostcall::kSimDevice))) << "the lock outlived the call";
}

// A program that does not honour the lock (it keeps its locks elsewhere)
// and has no privilege cannot open the port while a call stands on it
// (TIOCEXCL), and says so; once the call has ended, it opens the port
// and calls.
TEST_F(HostCall, PortIsExclusiveWhileTheCallStandsAndFreeAfterwards)
{
    if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "/usr/bin/setpriv (util-linux) is missing: no user without privilege to try";
    const fs::path go = dir_ / "go", other = dir_ / "locks";
    fs::create_directories(other);
    for (const fs::path &p : {dir_, other}) fs::permissions(p, fs::perms::all);
    for (const char *f : {"clock", "rtc"}) fs::permissions(dir_ / f, fs::perms::all & ~fs::perms::owner_exec);
    auto first = paused(go);
    ASSERT_TRUE(fs::exists(go.string() + ".paused")) << first->out();
    // An ordinary user's program: nobody, when the test runs as root.
    auto ordinary = [&](const std::string &name) {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                      tool("krondal").string(), "-d"};
        if (::geteuid() != 0) argv.erase(argv.begin(), argv.begin() + 5);
        auto env = hostcall::simenv(dir_, {}, {}, name);
        env.insert({{"TZ", hostcall::kZone},
                    {"KRONDAL_COM1", hostcall::kSimDevice},
                    {"KRONDAL_CLOCK", (dir_ / "clock").string()},
                    {"KRONDAL_RTC", (dir_ / "rtc").string()},
                    {"KRONDAL_LPT1", "/nonexistent"},
                    {"KRONDAL_LOCKDIR", other.string()}});
        return Process(dir_, argv, env, name).wait(std::chrono::seconds(60));
    };
    Ended during = ordinary("during");
    std::ofstream(go) << "";
    EXPECT_EQ(during.status, 2) << during.out << during.err;
    EXPECT_NE(during.out.find("\n Port COM1 not present in configuration."), std::string::npos) << during.out;
    EXPECT_EQ(during.err, "krondal: COM1 (" + std::string(hostcall::kSimDevice) + "): cannot open: " +
                              std::strerror(EBUSY) + "\n");
    expectset(first->wait(std::chrono::seconds(150)));
    Ended after = ordinary("after");
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_NE(after.out.find(" Hangup Completed."), std::string::npos) << after.out;
}

// The host's zone is UTC, the configuration's Mountain time: a set would
// put the system clock 7 hours wrong (6 in summer). The guard refuses it
// before any set; the filter of the test programs backs it up.
TEST_F(HostCall, SystemClockInAnotherZoneIsNotSet)
{
    if (!clocksetsrefused()) GTEST_SKIP() << "no filter against setting the system clock";
    Ended r = call("krondal", {}, {{"TZ", "UTC0"}, {"KRONDAL_CLOCK", "system"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Computer clock could not be set."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n CMOS clock set."), std::string::npos) << r.out;  // the virtual RTC
    const std::string why = "the configuration keeps local time at UTC-7 with daylight saving, at UTC-[67] on "
                            "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC; TZ=UTC0 at UTC\\+0 then\\. Set "
                            "TZ=<-07>7<-06>,M3\\.2\\.0,M11\\.1\\.0, or in krondal\\.cfg the UTC difference 0 and the "
                            "daylight-saving flag 0\\.\n";
    // The RTC is set first, right after the marker: its warning comes first.
    EXPECT_TRUE(std::regex_match(r.err, std::regex("krondal: warning: " + why + "krondal: the system clock is not set: " + why)))
        << r.err;
    // The comparison still tells how far the clock is off.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n Computer clock fast by [67]\\.000 hours\\.\n"))) << r.out;
    EXPECT_NE(r.out.find(" Hangup Completed."), std::string::npos) << r.out;
}

TEST_F(HostCall, VirtualClockInAnotherZoneIsSetWithAWarning)
{
    Ended r = call("krondal", {}, {{"TZ", "UTC0"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "krondal: warning: the configuration keeps local time at UTC-7 with daylight saving, at UTC-7 on "
                     "2026-12-25 19:00 UTC; TZ=UTC0 at UTC+0 then. Set TZ=<-07>7<-06>,M3.2.0,M11.1.0, or in krondal.cfg "
                     "the UTC difference 0 and the daylight-saving flag 0.\n");
    // Set to Mountain time (in December, standard time) on a clock that
    // the host reads as UTC.
    EXPECT_NEAR(offset("clock"), -25200, 0.0003);
}

// Sydney keeps daylight saving on other dates than the program's (the US
// ones): on most days of the year the two local times differ by an hour
// though both are UTC+10 in winter with daylight saving. The guard looks
// at the instant of the set and warns when they differ; the virtual clock
// reads what the program set. In the simulated world the instant is the
// test's: a December day (Sydney an hour ahead of the program), one in
// July (an hour behind), and one in late October (both at UTC+11).
TEST_F(HostCall, ZoneWithOtherDaylightSavingDatesIsToldAtTheSet)
{
    struct Case {
        const char *utc;
        long progoff, hostoff;  // the program's UTC offset then, and Sydney's
    } cases[] = {{"2026-12-25 19:00:00.370", 10 * 3600, 11 * 3600},
                 {"2026-07-15 02:00:00.370", 11 * 3600, 10 * 3600},
                 {"2026-10-20 02:00:00.370", 11 * 3600, 11 * 3600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utc);
        std::ofstream(dir_ / "clock") << "-2.5\n";
        std::ofstream(dir_ / "krondal.cfg") << "T5551234\n1ebnsar\n10\n1\n1\n";
        Ended r = call("krondal", {}, {{"TZ", "Australia/Sydney"}}, {{"SIMWORLD_UTC", c.utc}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
        if (c.progoff == c.hostoff) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind("krondal: warning: the configuration keeps local time at UTC+10 with daylight saving, "
                                  "at UTC+" + std::to_string(c.progoff / 3600) + " on ",
                                  0),
                      0u)
                << r.err;
            EXPECT_NE(r.err.find("; TZ=Australia/Sydney at UTC+" + std::to_string(c.hostoff / 3600) + " then."),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("krondal.cfg"), std::string::npos) << r.err;
        }
        EXPECT_NEAR(offset("clock"), double(c.progoff - c.hostoff), 0.0003);
    }
}

// The same zone for the system clock, which in the simulated world is the
// world's own: on a December day the guard refuses the set that would put
// it an hour wrong.
TEST_F(HostCall, SystemClockInAZoneWithOtherDaylightSavingDatesIsNotSet)
{
    std::ofstream(dir_ / "krondal.cfg") << "T5551234\n1ebnsar\n10\n1\n1\n";
    Ended r = call("krondal", {}, {{"TZ", "Australia/Sydney"}, {"KRONDAL_CLOCK", "system"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Computer clock could not be set."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("krondal: the system clock is not set: the configuration keeps local time at UTC+10 with "
                         "daylight saving, at UTC+10 on 2026-12-25 19:00 UTC; TZ=Australia/Sydney at UTC+11 then."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n Computer clock fast by 60\\.000 minutes\\.\n"))) << r.out;
}

// The host layer's waits, seen from the simulated world, which records
// each wait of the program: its start, its end, its deadline, how it
// ended. Waiting on a silent line wakes exactly once a tick, at the tick
// edges (not on a fine grid, which costs processor time); every wait that
// ends at its deadline ends on the grid of slices laid on the ticks; and
// the program's calls stay few for each wake-up and each second, as they
// would not if a status poll never waited.
struct Wait {
    long long start, end, deadline;
    bool timeout;
};

std::vector<Wait> waitsof(const fs::path &trace)
{
    std::vector<Wait> w;
    std::istringstream in(slurp(trace));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string kind, how;
        Wait x{};
        if (f >> kind >> x.start >> x.end >> x.deadline >> how && kind == "wait") {
            x.timeout = how == "timeout";
            w.push_back(x);
        }
    }
    return w;
}

constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;

TEST_F(HostCall, QuietLineWakesOnceATickOnTheTickGrid)
{
    for (const char *program : {"krondal", "krondalb"}) {
        SCOPED_TRACE(program);
        std::ofstream(dir_ / "clock") << "-2.5\n";
        Ended r = call(program, {}, {}, {{"SIMWORLD_TRACE", (dir_ / "trace").string()}});
        expectset(r);
        std::vector<Wait> w = waitsof(dir_ / "trace");
        ASSERT_FALSE(w.empty());
        // The first wait of a tick's length ends at a tick edge.
        auto first = std::find_if(w.begin(), w.end(), [](const Wait &x) { return x.timeout && x.end - x.start > kTickNs / 2; });
        ASSERT_NE(first, w.end());
        long long edge = first->end;
        int offgrid = 0;
        for (const Wait &x : w) {
            double slices = double(x.end - edge) * 192 / kTickNs;
            if (x.timeout && std::abs(slices - std::round(slices)) * kTickNs / 192 > 2) ++offgrid;
        }
        EXPECT_EQ(offgrid, 0) << "waits that ended at their deadline off the grid of slices";
        // The dial's two silent seconds: a run of waits of a tick each,
        // each ending one tick after the one before.
        std::size_t run = 0, longest = 0;
        int unequal = 0;
        for (std::size_t i = 1; i < w.size(); ++i) {
            auto ticklong = [](const Wait &x) { return x.timeout && x.end - x.start > kTickNs / 2; };
            bool quiet = ticklong(w[i]) && ticklong(w[i - 1]);
            if (quiet && std::abs(double(w[i].end - w[i - 1].end) - kTickNs) > 2) ++unequal;
            run = quiet ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_EQ(unequal, 0) << "waits of a silent line not one tick apart";
        EXPECT_GE(longest, std::size_t(2e9 / kTickNs) - 2) << "the dial's wait did not wake once a tick";
        double seconds = hostcall::simcount(dir_ / "world", "virtual");
        double calls = hostcall::simcount(dir_ / "world", "calls"), waits = hostcall::simcount(dir_ / "world", "waits");
        EXPECT_EQ(waits, double(w.size()));
        EXPECT_LT(calls / waits, 20) << calls << " calls in " << waits << " waits";
        EXPECT_LT(calls / seconds, 2000) << calls << " calls in " << seconds << " virtual seconds";
    }
}

// Woken late, as on a loaded machine, by up to 0.2 or 0.4 ms at each wait
// (up to one and a half slices of the fine grid): the reads of a
// tick-count loop stay one slice apart, so the call sets the clock as on
// time and reports the same.
TEST_F(HostCall, LateWakeUpsChangeNeitherTheSetNorTheReport)
{
    auto report = [](const std::string &out) {
        std::smatch m;
        return std::regex_search(out, m, std::regex("\n Computer clock (fast|slow) by [0-9.]+ seconds\\.\n")) ? m[0].str() : "";
    };
    Ended ontime = call("krondal", {});
    expectset(ontime);
    ASSERT_FALSE(report(ontime.out).empty());
    for (const char *late : {"200", "400"}) {
        SCOPED_TRACE(late);
        std::ofstream(dir_ / "clock") << "-2.5\n";
        Ended r = call("krondal", {}, {}, {{"SIMWORLD_LATE", late}});
        expectset(r);
        EXPECT_EQ(report(r.out), report(ontime.out));
        EXPECT_GT(hostcall::simcount(dir_ / "world", "late"), 1000);
    }
}

struct Ending {
    const char *name;
    std::vector<std::string> dorpopts;
    int status;
    const char *out;  // in the standard output
    const char *err;  // the standard error, whole
};

void PrintTo(const Ending &e, std::ostream *os) { *os << e.name; }

class HostCallEnds : public HostCall, public ::testing::WithParamInterface<Ending> {};

TEST_P(HostCallEnds, ExitStatusTellsHowTheCallEnded)
{
    const Ending &e = GetParam();
    Ended r = call("krondal", e.dorpopts);
    EXPECT_EQ(r.status, e.status) << r.out << r.err;
    EXPECT_NE(r.out.find(e.out), std::string::npos) << r.out;
    EXPECT_EQ(r.err, e.err);
    EXPECT_EQ(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
    EXPECT_EQ(offset("clock"), -2.5);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HostCallEnds,
    ::testing::Values(Ending{"Busy", {"--modem", "busy"}, 0, "\n modem answer= BUSY\n", ""},
                      Ending{"SilentModem", {"--modem", "silent"}, 3,
                             "\n No response from modem. -1\n\n ATZ sent and OK expected.",
                             "Abnormal program termination\r\n"},
                      Ending{"ServiceFallsSilent", {"--service-fault", "silent:3"}, 1,
                             "\n time out in main loop.", ""}),
    [](const ::testing::TestParamInfo<Ending> &i) { return std::string(i.param.name); });

}  // namespace

// The program stopped for 3 s in the clock-setting loop (Ctrl-Z and fg,
// SIGSTOP and SIGCONT), right after a line's read: the lines that came
// meanwhile wait in the device and are read one after the other, as if
// they had just come. None of them sets the clock; the set waits for a
// pair that came in time, and holds the service's time.
TEST_F(HostCall, LinesThatWaitedWhileStoppedSetNothing)
{
    Ended r = call("krondal", {}, {}, {{"SIMWORLD_EVENT", "stop:3"}, {"SIMWORLD_WHEN", "out:\n len="}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
    EXPECT_NEAR(offset("clock"), 0.0, 0.0003) << r.out;
}
