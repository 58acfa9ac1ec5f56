// Whole calls in which the clocks must not be set from the line at hand,
// or must end holding what was set: lines of the clock-setting loop that
// did not end with their on-time marker, and a CMOS set whose chip second
// turns between the time and the date. tests/call/call_sets_btest.cpp compiles
// this file again for krondalb.
#include <cmath>

#include "tests/support/call_fixture.h"

namespace {

using namespace calltest;

const std::string kManual = cfgfile("m", "1ehnsn");

// krondalb's port is ready sooner (cominit waits for no modem): dialled
// by hand, krondal pairs the lines 15 and 16 and krondalb 14 and 15, so a
// hang-up that cuts the second line comes about a line interval earlier
// (and the line's own timing moves it by some milliseconds). Dialled, a
// krondalb call sets from a line 3 s earlier.
#ifdef KRONDALB
const char *const kSecond = "12:00:15 ";
std::string session(double, double krondalb) { return std::to_string(krondalb); }
const char *const kCmosStart = "2024-01-16 06:59:16";
#else
const char *const kSecond = "12:00:16 ";
std::string session(double krondal, double) { return std::to_string(krondal); }
const char *const kCmosStart = "2024-01-16 06:59:13";
#endif

// The line of the clock-setting loop that a lost carrier cut short, as the
// diagnostics show it: krondal ends the read at the loss, krondalb's BIOS
// waits in vain for the modem's DSR and gives up. Empty when none was.
std::string cutline(const std::string &out)
{
    std::size_t lost = out.find("\nCTS or DCD lost.\n len=");
    if (lost == std::string::npos) lost = out.find("\n timeout in rdbuf, ");
    if (lost == std::string::npos) return "";
    std::size_t from = out.find("\n \r\n", lost);
    std::size_t to = out.find("\n ", from + 4);
    if (from == std::string::npos || to == std::string::npos) return "";
    return out.substr(from + 4, to - from - 4);
}

TEST(CallSets, LineWithoutItsMarkerNeverSetsTheClocks)
{
    const struct {
        const char *what;
        std::vector<std::string> opts;
        std::string cfg;
        const char *cut;  // the cut line's text from its seconds on; null: no line is cut
    } cases[] = {
        // The read runs on past the lost marker into an over-long line and
        // ends at its length limit, a second late; a later pair sets.
        {"marker lost, then a long line",
         {"--utc", "2024-01-15 12:00:00", "--service-fault", "no-marker:13", "--service-fault", "long:14"},
         "",
         nullptr},
        // The line is lost after its code, before its marker.
        {"carrier lost before the marker",
         {"--utc", "2024-01-15 12:00:00", "--modem", "manual", "--session", session(14.8, 13.8)},
         kManual,
         "00 0 +.1 "},
        // Within a daylight-saving number of four digits: "0050" cut to
        // "00" passes the sequence check and reads as no daylight saving,
        // an hour off.
        {"carrier lost within a wide daylight-saving number",
         {"--utc", "2024-07-15 12:00:00", "--modem", "manual", "--session", session(14.729, 13.738), "--service-fault",
          "wide-dst:1"},
         kManual,
         "00"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> opts = k.opts;
        opts.insert(opts.end(), {"--", "-d"});
        Call c = run(opts, k.cfg, "y\n");
        const std::string &out = c.r.out;
        if (!k.cut) {
            EXPECT_EQ(c.r.status, 0);
            expectset(c, 1200);
            continue;
        }
        std::string cut = cutline(out);
        std::size_t at = cut.find(kSecond);
        ASSERT_NE(at, std::string::npos) << out;
        if (std::string(k.cut) == "00")
            EXPECT_EQ(cut.substr(at + 9), k.cut) << cut;
        else
            EXPECT_TRUE(cut.substr(at + 9).starts_with(k.cut) && cut.find_first_of("*#") == std::string::npos) << cut;
        EXPECT_EQ(c.r.status, 1);
        EXPECT_EQ(out.find("clock set."), std::string::npos) << out;
        EXPECT_NE(out.find("\n time out after parset."), std::string::npos);
        EXPECT_NEAR(c.dos, 0, 0.005);
        EXPECT_EQ(c.cmos, 0);
    }
}

// A set on the virtual PC, and the instants the machine saw the CMOS
// time and date set.
struct Sets {
    Call c;
    peer::Nanos rtctime = -1, rtcdate = -1;
    int sec = -1, min = -1, hour = -1;
};

Sets setwith(double cmosoffset)
{
    diftest::Disk disk;
    disk.put("krondal.cfg", cfgfile("T5551234", "1eansn"));
    scenario::Options o;
    EXPECT_EQ(scenario::parse({"--utc", kCmosStart, "--modem", "connect:300", "--", "-d"}, o), "");
    o.setup.diskdir = disk.dir.string();
    o.setup.cmosoffset = cmosoffset;
    scenario::Call call(o);
    Sets s;
    call.machine().watchsets([&](const vpc::ClockSet &x) {
        if (x.kind == vpc::ClockSet::RtcTime) {
            s.rtctime = x.at;
            s.hour = x.v[0];
            s.min = x.v[1];
            s.sec = x.v[2];
        }
        if (x.kind == vpc::ClockSet::RtcDate) s.rtcdate = x.at;
    });
    s.c.r = call.run(krondal);
    s.c.dos = call.machine().dosminustrue();
    s.c.cmos = call.machine().cmosminustrue();
    return s;
}

TEST(CallSets, CmosClockHoldsTheDayWhenItsSecondTurnsAmidTheSet)
{
    // At 300 bit/s the lines come two seconds apart and the set line can
    // carry 23:59:59 local time. A first call finds when the CMOS time and
    // date are set; the second puts the chip's turn of second between them.
    // The chip's phase moves the program's polling by a few microseconds,
    // so the turn is placed again from each call until it falls amid.
    Sets s = setwith(0);
    ASSERT_EQ(s.hour * 10000 + s.min * 100 + s.sec, 235959);
    bool amid = false;
    for (int tries = 0; tries < 8 && !amid; tries++) {
        ASSERT_GT(s.rtcdate, s.rtctime);
        peer::Nanos turn = (s.rtctime + s.rtcdate) / 2;
        double offset = 1.0 - double(turn % kSec) * 1e-9;
        s = setwith(offset);
        // The power-on time is a whole second: the chip turns where the
        // offset's fraction comes round.
        peer::Nanos at = kSec - static_cast<peer::Nanos>(std::llround(offset * 1e9)) % kSec;
        amid = s.rtctime % kSec < at && at < s.rtcdate % kSec && s.rtcdate / kSec == s.rtctime / kSec;
    }
    ASSERT_TRUE(amid);
    const std::string &out = s.c.r.out;
    EXPECT_NE(out.find("\n Computer clock set.\n CMOS clock set."), std::string::npos) << out;
    EXPECT_EQ(s.c.r.status, 0);
    // The clock keeps its divider's phase, a hair short of a second ahead.
    EXPECT_GE(s.c.cmos, -1e-6);
    EXPECT_LE(s.c.cmos, 1.0 + 1e-6);
    Comparison k = comparison(out);
    EXPECT_TRUE(k.cmosfound) << out;
    EXPECT_LE(std::abs(k.cmos), 1.0 + 1e-6);
}

// The program held up (a TSR, a held Pause key) after a marker reached the
// port and before it was read: the pair it ends did not come one interval
// apart, and the line, read late, would set the clock behind by the hold.
// The set waits for a pair read in time. A hold of seconds loses lines to
// the port's overrun instead.
TEST(CallSets, LineReadLateAfterAHoldNeverSetsTheClock)
{
#ifdef KRONDALB
    const double at = 26.0;
#else
    const double at = 28.0;
#endif
    for (const char *hold : {":0.4", ":3"}) {
        const Call c = run({"--hold", std::to_string(at) + hold, "--"});
        EXPECT_EQ(count(c.r.out, "\n Computer clock set."), 1) << hold << c.r.out;
        EXPECT_NEAR(c.dos, 0.0, kTick / 2 + 0.003) << hold;
        Comparison k = comparison(c.r.out);
        ASSERT_TRUE(k.found) << c.r.out;
        EXPECT_LE(std::abs(k.computer), 0.03) << hold;
    }
}

}  // namespace
