// The time service stand-in on its own: a caller wired straight to it, as
// on a line that is through already.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "peer/service.h"
#include "tests/support/peer_clock.h"

namespace {

using namespace peertest;
using peer::Fault;
using peer::Service;
using peer::ServiceSetup;

// The day starts at 881539200, 17 hours earlier. That is 10203 days of 86400 s after 1970-01-01
// (MJD 40587), hence the 50790 in the expected lines.
constexpr double k19971208 = 881600400.0;  // 1997-12-08 17:00:00 UTC

// Leaves the rest of the setup at its defaults, so a test that needs another session length or no
// calibration changes the returned value before handing it to Call.
ServiceSetup setupat(double utc0, std::vector<Fault> faults = {})
{
    ServiceSetup s;
    s.utc0 = utc0;
    s.faults = std::move(faults);
    return s;
}

// One connection with everything on it. Members are built in the order declared, and each takes
// references to those above it, so clock must come before line, and line before caller. svc goes
// last and is destroyed first, while the clock and wire it uses still exist.
struct Call {
    // The caller's speed, the wire delay and the echo are set before start(), so the session
    // begins on a finished line. Clock time 0 stands for utc0. A test may still change caller or
    // its latency afterwards, as long as the clock has not run.
    explicit Call(ServiceSetup s = setupat(k19971208), std::int32_t speed = 1200, Nanos delay = 0)
    {
        line.a.setspeed(speed);
        line.setdelay(delay, delay);
        caller.echoing = true;
        svc = std::make_unique<Service>(clock, line.b, std::move(s));
        svc->start();
    }
    // What the caller received, cut after each '*', '#' or '>' (bit 7
    // cleared), as the program reads its lines.
    std::vector<std::string> pieces() const
    {
        // Starts with one empty piece so that out.back() is valid from the first character. The
        // character is stored as received and only the comparison drops bit 7, so a '*' sent with
        // bit 7 set still ends its piece. Piece 0 is the greeting and piece n is time-code line n.
        std::vector<std::string> out(1);
        for (char c : caller.rx) {
            out.back() += c;
            char m = static_cast<char>(c & 0x7F);
            if (m == '*' || m == '#' || m == '>') out.emplace_back();
        }
        out.pop_back();  // empty, or a line still coming
        return out;
    }

    TestClock clock;
    peer::Wire line{clock};  // a: the caller, b: the service
    Terminal caller{clock, line.a};
    std::unique_ptr<Service> svc;
};

// Only ok has a value from the start. The other fields are sure to be filled only when parse has
// returned with ok true.
struct Code {
    bool ok = false;
    int mjd, yy, mo, dd, h, m, s, dst;
    double advance;
    char marker;
};

// A time-code line as the piece ends with it; `ok` when it has the layout:
// the fields read back, written again in their widths, give the same text.
Code parse(const std::string &piece)
{
    Code c;
    // The last CR/LF counts, so whatever stands before the final line is ignored: the blank line
    // after the greeting, a line without its marker, or a block of other text.
    std::size_t at = piece.rfind("\r\n");
    if (at == std::string::npos) return c;
    std::string line = piece.substr(at + 2);
    int n = 0;
    // Ten conversions are expected, as %n is not counted. n is the number of characters used, and
    // comparing it with the length refuses anything after the marker.
    if (std::sscanf(line.c_str(), "%d %d-%d-%d %d:%d:%d %d 0 +.1 %lf UTC(VELM) %c%n", &c.mjd, &c.yy, &c.mo, &c.dd, &c.h,
                    &c.m, &c.s, &c.dst, &c.advance, &c.marker, &n) != 10 ||
        n != static_cast<int>(line.size()))
        return c;
    char again[80];
    // sscanf is lenient about widths and blanks, so the text is built again to check them. A code
    // of "0000" reads as 0 but is written as "00", the texts differ and ok stays false.
    std::snprintf(again, sizeof again, "%05d %02d-%02d-%02d %02d:%02d:%02d %02d 0 +.1 %05.1f UTC(VELM) %c", c.mjd, c.yy,
                  c.mo, c.dd, c.h, c.m, c.s, c.dst, c.advance, c.marker);
    c.ok = line == again && (c.marker == '*' || c.marker == '#');
    return c;
}

// Seconds of the day a line names.
int secofday(const Code &c) { return c.h * 3600 + c.m * 60 + c.s; }

// The clock time of the second a line names, with day0 the UTC time at which its date begins. For
// 17:00:03 this is 881539200 + 61203 - 881600400 = 3 s, or 3e9 ns. The 0.5 makes the cast round to
// the nearest nanosecond instead of cutting off.
Nanos dueof(double utc0, const Code &c, double day0)
{
    return static_cast<Nanos>((day0 + secofday(c) - utc0) * 1e9 + 0.5);
}

TEST(PeerServiceLines, GreetingThenOneLineASecond)
{
    Call call;
    call.clock.runto(20 * kSec);
    std::vector<std::string> p = call.pieces();
    ASSERT_GE(p.size(), 12u);
    // The greeting: several lines, the last a format key ending at '>'.
    const std::string &g = p[0];
    // A '*' or '#' inside the greeting would end piece 0 early and shift every index below.
    EXPECT_EQ(g.find_first_of("*#"), std::string::npos);
    EXPECT_GE(std::count(g.begin(), g.end(), '\n'), 2);
    EXPECT_TRUE(g.ends_with("\r\nMJD  YR MO DA H  M  S ST S UT1 msADV        <OTM>")) << g;
    // Only the first line has an additional CR/LF in front, which sets it off from the greeting.
    EXPECT_EQ(p[1], "\r\n\r\n50790 97-12-08 17:00:03 00 0 +.1 045.0 UTC(VELM) *");
    EXPECT_EQ(p[2], "\r\n50790 97-12-08 17:00:04 00 0 +.1 045.0 UTC(VELM) *");
    // The header phase of a caller reads 12 pieces: the greeting and 11 lines.
    for (std::size_t i = 1; i < p.size(); ++i) {
        Code c = parse(p[i]);
        ASSERT_TRUE(c.ok) << i << ": " << p[i];
        EXPECT_EQ(c.mjd, 50790);
        EXPECT_EQ(c.yy * 10000 + c.mo * 100 + c.dd, 971208);
        EXPECT_EQ(c.dst, 0);
        EXPECT_EQ(secofday(c), 17 * 3600 + 2 + static_cast<int>(i));
    }
}

TEST(PeerServiceLines, MjdAndDateAcrossTheYear2000)
{
    // The first line is due 3 s in, at 23:59:58, so two lines fall in 1999 and the third is
    // 2000-01-01 00:00:00.
    Call call(setupat(946684795.0));  // 1999-12-31 23:59:55
    call.clock.runto(15 * kSec);
    std::vector<std::string> p = call.pieces();
    // Both must become true, otherwise a run that saw only one of the two years would pass.
    bool before = false, after = false;
    for (std::size_t i = 1; i < p.size(); ++i) {
        Code c = parse(p[i]);
        ASSERT_TRUE(c.ok) << p[i];
        // The year has two digits on the line, so 2000 reads back as 0.
        if (c.yy == 99) {
            EXPECT_EQ(c.mjd, 51543);
            EXPECT_EQ(c.mo * 100 + c.dd, 1231);
            before = true;
        } else {
            EXPECT_EQ(c.yy, 0);
            EXPECT_EQ(c.mjd, 51544);
            EXPECT_EQ(c.mo * 100 + c.dd, 101);
            after = true;
        }
    }
    EXPECT_TRUE(before && after);
}

struct IntervalCase {
    std::int32_t speed;
    int seconds;
};

// Found by GoogleTest through the namespace of the type, so it has to stay next to it. Without it
// a failing case is shown as raw bytes.
void PrintTo(const IntervalCase &c, std::ostream *os) { *os << c.speed << " bit/s"; }

class PeerServiceInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(PeerServiceInterval, BetweenLines)
{
    Call call(setupat(k19971208), GetParam().speed);
    call.clock.runto(40 * kSec);
    std::vector<std::string> p = call.pieces();
    const auto &marks = call.svc->marks();
    ASSERT_GE(p.size(), 10u);
    ASSERT_EQ(marks.size(), p.size() - 1);
    for (std::size_t i = 2; i < p.size(); ++i) {
        EXPECT_EQ(secofday(parse(p[i])) - secofday(parse(p[i - 1])), GetParam().seconds) << i;
        EXPECT_EQ(marks[i - 1].due - marks[i - 2].due, GetParam().seconds * kSec);
    }
}

// A line has 52 characters of 10 bits. At 300 bit/s that takes 1.73 s, too long for one line a
// second, so every other second is named. At 1200 bit/s it takes 0.43 s and fits.
INSTANTIATE_TEST_SUITE_P(Service, PeerServiceInterval,
                         ::testing::Values(IntervalCase{300, 2}, IntervalCase{1200, 1}, IntervalCase{2400, 1},
                                           IntervalCase{9600, 1}, IntervalCase{19200, 1}));

struct TimingCase {
    std::int32_t speed;
    Nanos delay;  // each way
};

void PrintTo(const TimingCase &c, std::ostream *os) { *os << c.speed << " bit/s, " << c.delay / kMs << " ms"; }

class PeerServiceMarkerTiming : public ::testing::TestWithParam<TimingCase> {};

// Before calibration the marker leaves 45 ms early; once three echoes agree
// it completes at the caller at the named second.
TEST_P(PeerServiceMarkerTiming, BeforeAndAfterCalibration)
{
    const TimingCase t = GetParam();
    Call call(setupat(k19971208), t.speed, t.delay);
    call.clock.runto(50 * kSec);
    const auto &marks = call.svc->marks();
    const auto &arrived = call.caller.markers;
    std::vector<std::string> p = call.pieces();
    ASSERT_GE(marks.size(), 8u);
    // Keeps arrived[i] in range below, where entry i is the arrival of the marker of marks[i].
    ASSERT_GE(arrived.size(), marks.size());
    Nanos ct = peer::chartime(t.speed);
    // The advance expected after calibration is the delay one way. At 1200 bit/s and 50 ms a
    // marker sent at due - 45 ms arrives at due + 5 ms, and its echo is complete at about due +
    // 63.3 ms. That is 108.3 ms after sending; less the 8.3 ms of the echoed character and halved,
    // it gives 50 ms.
    Nanos advance = t.delay;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto &m = marks[i];
        Code c = parse(p[i + 1]);
        ASSERT_TRUE(c.ok) << p[i + 1];
        EXPECT_EQ(c.marker, m.marker);
        // 881539200 is 00:00:00 UTC of the same day.
        EXPECT_EQ(m.due, dueof(k19971208, c, 881539200.0));
        // The echo of the last marker may still be under way when the clock stops, so it is left
        // out.
        if (i + 1 < marks.size()) {
            EXPECT_EQ(m.echo, arrived[i] + ct + t.delay) << i;
        }
        // In each of the cases below the fifth line is the first with '#'.
        if (i < 4) {
            EXPECT_EQ(m.marker, '*') << i;
            EXPECT_EQ(m.sent, m.due - 45 * kMs);
            EXPECT_EQ(arrived[i], m.due - 45 * kMs + t.delay);
            EXPECT_DOUBLE_EQ(c.advance, 45.0);
        } else {
            EXPECT_EQ(m.marker, '#') << i;
            // Times are in nanoseconds, so the tolerance is a single nanosecond.
            EXPECT_NEAR(static_cast<double>(arrived[i] - m.due), 0.0, 1.0) << i;
            // The line shows the advance to one decimal, so the expected value is rounded through
            // the same kind of format before the comparison.
            char want[16];
            std::snprintf(want, sizeof want, "%.1f", static_cast<double>(advance) / kMs);
            EXPECT_NEAR(c.advance, std::stod(want), 1e-9);
        }
    }
    EXPECT_NEAR(call.svc->advancems(), static_cast<double>(advance) / kMs, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Service, PeerServiceMarkerTiming,
                         ::testing::Values(TimingCase{300, 0}, TimingCase{300, 50 * kMs}, TimingCase{300, 200 * kMs},
                                           TimingCase{1200, 0}, TimingCase{1200, 50 * kMs},
                                           TimingCase{1200, 200 * kMs}, TimingCase{9600, 0},
                                           TimingCase{9600, 50 * kMs}, TimingCase{9600, 200 * kMs}));

TEST(PeerServiceCalibration, OffKeepsTheDefault)
{
    ServiceSetup s = setupat(k19971208);
    s.calibrate = false;
    Call call(s, 1200, 100 * kMs);
    call.clock.runto(30 * kSec);
    ASSERT_GE(call.svc->marks().size(), 20u);
    const auto &marks = call.svc->marks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].marker, '*');
        if (i + 1 < marks.size()) {
            // Echoes are still recorded with calibration off; they just do not move the advance.
            // The last one may not be back yet.
            EXPECT_GE(marks[i].echo, 0);
        }
    }
    EXPECT_DOUBLE_EQ(call.svc->advancems(), 45.0);
}

TEST(PeerServiceCalibration, NoEchoNoCalibration)
{
    Call call;
    call.caller.echoing = false;
    call.clock.runto(30 * kSec);
    ASSERT_GE(call.svc->marks().size(), 20u);
    for (const auto &m : call.svc->marks()) {
        EXPECT_EQ(m.marker, '*');
        // -1 is the value of a mark for which no echo came.
        EXPECT_EQ(m.echo, -1);
    }
}

TEST(PeerServiceCalibration, EchoesThatDisagreeAreNotUsed)
{
    Call call;
    // Echo times swing by 3 ms between even and odd n, more than the 2 ms within which they count
    // as agreeing.
    call.caller.latency = [](std::size_t n) { return n % 2 ? 0 : 3 * kMs; };
    call.clock.runto(30 * kSec);
    for (const auto &m : call.svc->marks()) EXPECT_EQ(m.marker, '*');
    EXPECT_DOUBLE_EQ(call.svc->advancems(), 45.0);
}

TEST(PeerServiceCalibration, EchoesWithinTwoMillisecondsAgree)
{
    Call call;
    // 1.9 ms in nanoseconds, just inside the 2 ms limit.
    call.caller.latency = [](std::size_t n) { return n % 2 ? 0 : 1900 * 1000; };
    call.clock.runto(30 * kSec);
    EXPECT_EQ(call.svc->marks().back().marker, '#');
}

// A delay that grows the advance beyond what the time before a line at 300
// bit/s allows is reached over two lines, and '#' waits for it.
TEST(PeerServiceCalibration, LargeAdvanceAt300IsReachedStepByStep)
{
    // The advance has to grow from 45 to 400 ms, by 355 ms. Lines come every 2 s and take 1.73 s,
    // which leaves about 267 ms to move a line forward, so one step is not enough.
    Call call(setupat(k19971208), 300, 400 * kMs);
    call.clock.runto(80 * kSec);
    const auto &marks = call.svc->marks();
    ASSERT_GE(marks.size(), 10u);
    // With the shorter delays of the timing cases this line already has '#'.
    EXPECT_EQ(marks[4].marker, '*');
    for (std::size_t i = 0; i < marks.size(); ++i) {
        Nanos arrived = call.caller.markers[i];
        // Only '#' promises arrival on the second, so lines with '*' are not held to it.
        if (marks[i].marker == '#') {
            EXPECT_NEAR(double(arrived - marks[i].due), 0.0, 1.0) << i;
        }
    }
    // Also makes sure that the check inside the loop was reached at least once.
    EXPECT_EQ(marks.back().marker, '#');
}

TEST(PeerServiceSession, PercentEndsIt)
{
    Call call;
    // The line for second 8 and its echo are over by about 8.01 s, and the next line starts only
    // near 8.57 s.
    call.clock.runto(8 * kSec + 300 * kMs);  // between an echo and the next line
    ASSERT_TRUE(call.svc->insession());
    EXPECT_EQ(call.line.a.farlines(), peer::kCts | peer::kDsr | peer::kDcd);
    call.caller.type("%");
    // The '%' takes one character time to reach the service, and it acts on it only then.
    call.clock.runfor(peer::chartime(1200));
    EXPECT_FALSE(call.svc->insession());
    EXPECT_EQ(call.line.a.farlines(), 0);
    call.clock.runfor(peer::chartime(1200));  // the character on the line when it stopped
    std::size_t got = call.caller.rx.size();
    call.clock.runfor(10 * kSec);
    EXPECT_EQ(call.caller.rx.size(), got);
    EXPECT_EQ(call.svc->heard().back(), '%');
}

TEST(PeerServiceSession, EndsAfterItsLength)
{
    ServiceSetup s = setupat(k19971208);
    s.sessionlength = 20 * kSec;
    Call call(s);
    call.caller.echoing = false;
    // The length counts from the greeting at 1 s, so the end is at 21 s. One nanosecond before it
    // the session must still be open.
    call.clock.runto(21 * kSec - 1);
    EXPECT_TRUE(call.svc->insession());
    call.clock.runto(21 * kSec);  // greeting at 1 s
    EXPECT_FALSE(call.svc->insession());
    EXPECT_EQ(call.line.a.farlines(), 0);
    std::size_t got = call.caller.rx.size();
    call.clock.runfor(10 * kSec);
    EXPECT_EQ(call.caller.rx.size(), got);
}

TEST(PeerServiceSession, DefaultLengthCoversACallAndHalfAMinuteOfPulses)
{
    EXPECT_GE(ServiceSetup().sessionlength, 70 * kSec);
}

// On a telephone line the far party's carrier starts and ends the session.
TEST(PeerServiceSession, FollowsTheCarrierOfTheFarEnd)
{
    TestClock clock;
    peer::Wire line(clock);
    line.a.setspeed(2400);
    Terminal modem(clock, line.a);
    modem.echoing = true;
    // No start() here: the service waits on a silent line until the far end raises carrier.
    Service svc(clock, line.b, setupat(k19971208));
    clock.runto(5 * kSec);
    EXPECT_FALSE(svc.insession());
    EXPECT_EQ(modem.rx, "");
    line.a.setlines(peer::kDcd);
    // True without running the clock, so the change of lines itself opens the session. The same
    // holds for the end below.
    EXPECT_TRUE(svc.insession());
    EXPECT_EQ(line.b.speed(), 2400);
    clock.runfor(10 * kSec);
    EXPECT_GE(modem.rx.size(), 100u);
    // The wire has no delay, so a calibrated service has moved away from the default of 45 ms.
    EXPECT_NE(svc.advancems(), 45.0);
    line.a.setlines(0);
    EXPECT_FALSE(svc.insession());
    EXPECT_EQ(line.a.farlines(), 0);
    std::size_t got = modem.rx.size();
    clock.runfor(5 * kSec);
    EXPECT_EQ(modem.rx.size(), got);

    // A new call: a new greeting, a fresh calibration.
    modem.take();
    line.a.setlines(peer::kDcd);
    clock.runfor(5 * kSec);
    std::size_t key = modem.rx.find("<OTM>");
    ASSERT_NE(key, std::string::npos);
    // "045.0 " has 6 characters, so the positions match only if the first line after the greeting
    // shows the default advance and '*'. If neither text is found, npos and npos + 6 differ and
    // the check fails too.
    EXPECT_EQ(modem.rx.find("UTC(VELM) ", key), modem.rx.find("045.0 UTC(VELM) *", key) + 6);
}

// On a line that is through already, the caller's port may get its speed
// only after the session has started.
TEST(PeerServiceSession, TakesTheSpeedOfTheCallerWhenItHasOne)
{
    TestClock clock;
    peer::Wire line(clock);
    // The port has no speed yet when the session starts. It gets one at 0.5 s, ahead of the
    // greeting at 1 s, which must then arrive readable at 2400 bit/s.
    line.a.setspeed(0);
    Terminal caller(clock, line.a);
    Service svc(clock, line.b, setupat(k19971208));
    svc.start();
    clock.runto(500 * kMs);
    line.a.setspeed(2400);
    clock.runto(5 * kSec);
    EXPECT_EQ(line.b.speed(), 2400);
    EXPECT_NE(caller.rx.find("<OTM>\r\n\r\n50790 97-12-08 17:00:0"), std::string::npos) << caller.rx;
}

// Each fault at line 3; lines 1, 2 and those after are normal.
TEST(PeerServiceFaults, Skip)
{
    Call call(setupat(k19971208, {{Fault::Skip, 3}}));
    call.clock.runto(12 * kSec);
    auto p = call.pieces();
    EXPECT_EQ(secofday(parse(p[3])) - secofday(parse(p[2])), 2);
    EXPECT_EQ(secofday(parse(p[4])) - secofday(parse(p[3])), 1);
    EXPECT_EQ(call.svc->marks()[2].due - call.svc->marks()[1].due, 2 * kSec);
}

TEST(PeerServiceFaults, Repeat)
{
    Call call(setupat(k19971208, {{Fault::Repeat, 3}}));
    call.clock.runto(12 * kSec);
    auto p = call.pieces();
    EXPECT_EQ(p[4], p[3]);
    EXPECT_EQ(secofday(parse(p[3])) - secofday(parse(p[2])), 1);
    EXPECT_EQ(secofday(parse(p[5])) - secofday(parse(p[3])), 2);
    EXPECT_EQ(call.svc->marks()[3].due - call.svc->marks()[2].due, kSec);  // timed to its own slot
}

// Faults that change only the text of their line.
TEST(PeerServiceFaults, TextOfTheLine)
{
    const struct {
        Fault::Kind kind;
        const char *line3;
    } cases[] = {
        {Fault::OtherMinute, "\r\n50790 97-12-08 17:01:05 00 0 +.1 045.0 UTC(VELM) *"},
        {Fault::OtherDst, "\r\n50790 97-12-08 17:00:05 50 0 +.1 045.0 UTC(VELM) *"},
        {Fault::Garble, "\r\n50790 PY-XZ-QB XY:QQ:QK 00 0 +.1 045.0 UTC(VELM) *"},
    };
    for (const auto &c : cases) {
        Call call(setupat(k19971208, {{c.kind, 3}}));
        call.clock.runto(12 * kSec);
        auto p = call.pieces();
        ASSERT_GE(p.size(), 5u);
        EXPECT_EQ(p[3], c.line3);
        EXPECT_EQ(p[2], "\r\n50790 97-12-08 17:00:04 00 0 +.1 045.0 UTC(VELM) *");
        EXPECT_EQ(p[4], "\r\n50790 97-12-08 17:00:06 00 0 +.1 045.0 UTC(VELM) *");
    }
}

// From its line on, every line carries the code in four digits, and the
// markers keep their seconds.
TEST(PeerServiceFaults, WideDstFromItsLineOn)
{
    Call call(setupat(k19971208, {{Fault::WideDst, 3}}));
    call.clock.runto(12 * kSec);
    auto p = call.pieces();
    ASSERT_GE(p.size(), 5u);
    EXPECT_EQ(p[2], "\r\n50790 97-12-08 17:00:04 00 0 +.1 045.0 UTC(VELM) *");
    // Compared as text because parse refuses a code of four digits. The spacing is taken from the
    // marks for the same reason.
    EXPECT_EQ(p[3], "\r\n50790 97-12-08 17:00:05 0000 0 +.1 045.0 UTC(VELM) *");
    EXPECT_EQ(p[4], "\r\n50790 97-12-08 17:00:06 0000 0 +.1 045.0 UTC(VELM) *");
    const auto &marks = call.svc->marks();
    for (std::size_t i = 1; i < marks.size(); ++i) EXPECT_EQ(marks[i].due - marks[i - 1].due, kSec);
}

TEST(PeerServiceFaults, NoMarker)
{
    Call call(setupat(k19971208, {{Fault::NoMarker, 3}}));
    call.clock.runto(12 * kSec);
    auto p = call.pieces();
    EXPECT_EQ(p[3],
              "\r\n50790 97-12-08 17:00:05 00 0 +.1 045.0 UTC(VELM) "
              "\r\n50790 97-12-08 17:00:06 00 0 +.1 045.0 UTC(VELM) *");
    EXPECT_EQ(call.svc->marks()[2].due - call.svc->marks()[1].due, 2 * kSec);
}

TEST(PeerServiceFaults, Long300)
{
    Call call(setupat(k19971208, {{Fault::Long300, 3}}));
    call.clock.runto(15 * kSec);
    auto p = call.pieces();
    ASSERT_GE(p.size(), 5u);
    // 300 characters, none of them a terminator or CR/LF, then the next
    // line the time left allows.
    std::string block = p[3].substr(0, 300);
    EXPECT_EQ(block.find_first_of("*#>\r\n"), std::string::npos);
    Code next = parse(p[3]);
    ASSERT_TRUE(next.ok) << p[3];
    // The block has no terminator, so it shares a piece with the line that follows, and p[4] gives
    // the length of a normal line: 300 + 52 characters.
    EXPECT_EQ(p[3].size(), 300 + p[4].size());
    EXPECT_EQ(secofday(next) - secofday(parse(p[2])), 4);  // 2.5 s of text at 1200 bit/s
}

TEST(PeerServiceFaults, Bit7)
{
    Call call(setupat(k19971208, {{Fault::Bit7, 3}}));
    call.clock.runto(12 * kSec);
    auto p = call.pieces();
    std::string clear;
    for (char c : p[3]) {
        // Checks the raw characters, which pieces() leaves as they came; the text is compared only
        // after bit 7 is removed.
        EXPECT_TRUE(c & 0x80);
        clear += static_cast<char>(c & 0x7F);
    }
    EXPECT_EQ(clear, "\r\n50790 97-12-08 17:00:05 00 0 +.1 045.0 UTC(VELM) *");
    for (char c : p[4]) EXPECT_FALSE(c & 0x80);
    EXPECT_GE(call.svc->marks()[2].echo, 0);  // the echo, bit 7 cleared, counts
}

TEST(PeerServiceFaults, SilentFrom)
{
    ServiceSetup s = setupat(k19971208, {{Fault::SilentFrom, 3}});
    s.sessionlength = 30 * kSec;
    Call call(s);
    call.clock.runto(25 * kSec);
    auto p = call.pieces();
    EXPECT_EQ(p.size(), 3u);
    EXPECT_TRUE(call.svc->insession());
    EXPECT_EQ(call.line.a.farlines(), peer::kCts | peer::kDsr | peer::kDcd);
    call.clock.runto(32 * kSec);
    EXPECT_FALSE(call.svc->insession());
}

TEST(PeerServiceFaults, CarrierLost)
{
    Call call(setupat(k19971208, {{Fault::CarrierLost, 3}}));
    call.clock.runto(25 * kSec);
    auto p = call.pieces();
    // The same three pieces as with silence, but here the session closes and the control lines
    // drop at once instead of at the session's end.
    EXPECT_EQ(p.size(), 3u);
    EXPECT_FALSE(call.svc->insession());
    EXPECT_EQ(call.line.a.farlines(), 0);
}

TEST(PeerServiceFaults, Parse)
{
    const struct {
        const char *text;
        bool ok;
        Fault::Kind kind;
        int line;
    } cases[] = {
        {"skip:3", true, Fault::Skip, 3},          {"repeat:1", true, Fault::Repeat, 1},
        {"other-minute:12", true, Fault::OtherMinute, 12}, {"other-dst:4", true, Fault::OtherDst, 4},
        {"garble:5", true, Fault::Garble, 5},      {"no-marker:6", true, Fault::NoMarker, 6},
        {"long:7", true, Fault::Long300, 7},       {"bit7:8", true, Fault::Bit7, 8},
        {"silent:9", true, Fault::SilentFrom, 9},  {"carrier-lost:10", true, Fault::CarrierLost, 10},
        {"wide-dst:11", true, Fault::WideDst, 11},
        {"skip:0", false, Fault::Skip, 0},         {"skip:", false, Fault::Skip, 0},
        {"skip", false, Fault::Skip, 0},           {"skip:x", false, Fault::Skip, 0},
        {"jump:3", false, Fault::Skip, 0},         {"skip:99999999", false, Fault::Skip, 0},
    };
    for (const auto &c : cases) {
        // Starts with a line number that no row expects, so a success that leaves it unset is
        // noticed.
        Fault f{Fault::Repeat, -1};
        EXPECT_EQ(peer::parsefault(c.text, f), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(f.kind, c.kind) << c.text;
        EXPECT_EQ(f.line, c.line) << c.text;
    }
}

// The change days of the US rule in force each year (from the time-zone
// database), and the codes of every day of the year that follow from them.
struct Changes {
    int year;
    int springmon, springday;
    int autumnmon, autumnday;
};

// The years cover three forms of the rule: last Sunday in April until 1986, first Sunday in April
// up to 2006, and second Sunday in March to first Sunday in November since 2007. 2006 and 2007
// stand on both sides of the latest change.
const Changes kChanges[] = {
    {1986, 4, 27, 10, 26}, {1997, 4, 6, 10, 26}, {2000, 4, 2, 10, 29}, {2006, 4, 2, 10, 29},
    {2007, 3, 11, 11, 4},  {2024, 3, 10, 11, 3}, {2025, 3, 9, 11, 2},  {2026, 3, 8, 11, 1},
    {2036, 3, 9, 11, 2},
};

void PrintTo(const Changes &c, std::ostream *os) { *os << c.year; }

class PeerServiceDstCodes : public ::testing::TestWithParam<Changes> {};

TEST_P(PeerServiceDstCodes, EveryDayOfTheYear)
{
    const Changes c = GetParam();
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = c.year % 4 == 0 && (c.year % 100 != 0 || c.year % 400 == 0);
    for (int mon = 1; mon <= 12; ++mon) {
        int n = mdays[mon - 1] + (mon == 2 && leap);
        for (int day = 1; day <= n; ++day) {
            // 0 is standard time and 50 summer time; within a month of change the code counts down
            // to the day. For 2025, March 1 gives 59, March 9 gives 51 and March 10 gives 50;
            // November 1 gives 2, November 2 gives 1 and November 3 gives 0. Whole months are
            // settled first, so the last two branches see only the months of change.
            int want;
            if (mon < c.springmon || mon > c.autumnmon)
                want = 0;
            else if (mon > c.springmon && mon < c.autumnmon)
                want = 50;
            else if (mon == c.springmon)
                want = day <= c.springday ? 51 + c.springday - day : 50;
            else
                want = day <= c.autumnday ? 1 + c.autumnday - day : 0;
            EXPECT_EQ(peer::dstcode(c.year, mon, day), want) << c.year << '-' << mon << '-' << day;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Service, PeerServiceDstCodes, ::testing::ValuesIn(kChanges));

// The lines count down to the change by UTC date, from 52 to 51 at 00:00 UTC.
TEST(PeerServiceLines, DstCodeChangesAtUtcMidnight)
{
    // The first line is due 3 s in, at 23:59:53, so seven lines still carry March 8 before the
    // date turns.
    Call call(setupat(1741478390.0));  // 2025-03-08 23:59:50 UTC
    call.clock.runto(25 * kSec);
    auto p = call.pieces();
    // Both days must appear, or the test would pass without having crossed midnight.
    bool saw52 = false, saw51 = false;
    for (std::size_t i = 1; i < p.size(); ++i) {
        Code c = parse(p[i]);
        ASSERT_TRUE(c.ok);
        if (c.dd == 8) {
            EXPECT_EQ(c.dst, 52);
            saw52 = true;
        } else {
            EXPECT_EQ(c.dd, 9);
            EXPECT_EQ(c.dst, 51);
            saw51 = true;
        }
    }
    EXPECT_TRUE(saw52 && saw51);
}

}  // namespace
