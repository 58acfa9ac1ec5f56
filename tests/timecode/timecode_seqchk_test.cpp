// The sequence check of consecutive time-code lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/vpc/machine.h"
#include "serial/serial.h"
#include "timecode/timecode.h"
#include "tests/support/timecode_lines.h"

namespace {

using tctest::tcline;

// A scenario feeds its steps in order to seqchk on a fresh virtual PC, one Held carrying the state
// from call to call, then checks the results, the printed text and the state left behind. A result
// is 0 for a line that completes no pair, 1 for one that follows the held line as expected, and -1
// for a sequence error.
struct Step {
    std::string line;
    int result;
};

// count, osec and oline are the state after the last step. osec is the second expected next, not
// the one read: second 20 at a one-second interval leaves 21, and a second line that fails leaves
// it at 21.
struct Scenario {
    const char *what;
    int hs;
    std::vector<Step> steps;
    std::string out;  // everything printed
    int count, osec;
    std::string oline;
    int spd = -1;  // the speed code the port was set to after cominit; -1: hs
};

// The state the driver keeps, as it starts.
struct Held {
    int16_t count = 0, osec = 0;
    char oline[OLINELEN] = "";
};

// Date and hour are fixed, so two lines differ only in what a pair is judged on: minute, second
// and daylight-saving code.
std::string at(int min, int sec, int code = 0) { return tcline(97, 12, 8, 5, min, sec, code); }

TEST(TimecodeSeqchk, Scenarios)
{
    // The kept text runs from the year to the daylight-saving code with the seconds blanked, so
    // 05:30:20 00 is held as 05:30, a colon, three spaces and 00. Another minute or code gives
    // another text and breaks the pair even when the second is the expected one.
    const std::string held = "97-12-08 05:30:   00";
    const Scenario cases[] = {
        {"second 57 then 58", 1, {{at(30, 57), 0}, {at(30, 58), 1}}, "", 1, 58, held},
        {"a first line at 58 holds nothing",
         1,
         {{at(30, 58), 0}, {at(30, 59), 0}, {at(31, 0), 0}, {at(31, 1), 1}},
         "",
         1,
         1,
         "97-12-08 05:31:   00"},
        {"300 bit/s: two seconds apart", 0, {{at(30, 10), 0}, {at(30, 12), 1}}, "", 1, 12, held},
        {"300 bit/s: one second apart is an error",
         0,
         {{at(30, 10), 0}, {at(30, 11), -1}},
         "\n sequence error\n first line=" + held + ", sec=12\nsecond line=" + held + ", sec=11",
         0,
         12,
         held},
        {"a skipped line; the next line is a new first line",
         1,
         {{at(30, 20), 0}, {at(30, 22), -1}, {at(30, 23), 0}, {at(30, 24), 1}},
         "\n sequence error\n first line=" + held + ", sec=21\nsecond line=" + held + ", sec=22",
         1,
         24,
         held},
        {"another daylight-saving code",
         1,
         {{at(30, 20, 50), 0}, {at(30, 21, 0), -1}},
         "\n sequence error\n first line=97-12-08 05:30:   50, sec=21\nsecond line=" + held + ", sec=21",
         0,
         21,
         "97-12-08 05:30:   50"},
        {"another minute",
         1,
         {{at(30, 20), 0}, {at(31, 21), -1}},
         "\n sequence error\n first line=" + held + ", sec=21\nsecond line=97-12-08 05:31:   00, sec=21",
         0,
         21,
         held},
        {"the same line twice", 1, {{at(30, 20), 0}, {at(30, 20), -1}},
         "\n sequence error\n first line=" + held + ", sec=21\nsecond line=" + held + ", sec=20", 0, 21, held},
        // The interval is that of the speed the line runs at, also when the
        // dialler has followed the modem away from the configured one.
        {"followed from 1200 to 300 bit/s: two seconds apart", 1, {{at(30, 10), 0}, {at(30, 12), 1}}, "", 1, 12,
         held, 0},
        {"followed from 1200 to 300 bit/s: one second apart is an error",
         1,
         {{at(30, 10), 0}, {at(30, 11), -1}},
         "\n sequence error\n first line=" + held + ", sec=12\nsecond line=" + held + ", sec=11",
         0,
         12,
         held,
         0},
        {"followed from 300 to 2400 bit/s: one second apart", 0, {{at(30, 10), 0}, {at(30, 11), 1}}, "", 1, 11,
         held, 2},
        {"a first line without '-' changes nothing", 1, {{"\r\nNo time code here *", 0}}, "", 0, 0, ""},
        {"a line without '-' breaks a held pair",
         1,
         {{at(30, 20), 0}, {"\r\nUTC(VELM) *", -1}},
         "\n sequence error\n first line=" + held + ", sec=21\nsecond line=\r\nUTC(VELM) *, sec=0",
         0,
         21,
         held},
    };
    for (const Scenario &c : cases) {
        vpc::Machine m;
        Held h;
        // Gathered inside the run and compared as a whole after it, so a run that ended early
        // shows as a shorter list.
        std::vector<int> got;
        const vpc::Result r = m.exec([&] {
            cfg.hs = static_cast<int16_t>(c.hs);
            // Comes after cfg.hs so that the port can run at another speed than the configured
            // one. The interval is taken from linespd(): with hs 1 and spd 0, second 10 must be
            // followed by 12, and 11 is an error.
            if (c.spd >= 0) setspd(static_cast<int16_t>(c.spd));
            for (const Step &s : c.steps)
                got.push_back(seqchk(s.line.c_str(), &h.count, &h.osec, h.oline, lineint(linespd())));
        });
        std::vector<int> want;
        for (const Step &s : c.steps)
            want.push_back(s.result);
        EXPECT_EQ(got, want) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(h.count, c.count) << c.what;
        EXPECT_EQ(h.osec, c.osec) << c.what;
        EXPECT_EQ(std::string(h.oline), c.oline) << c.what;
    }
}

// A held first line stays as it was when a line without '-' comes in the
// first state: the state is only read.
TEST(TimecodeSeqchk, LineWithoutDashLeavesHeldStateAlone)
{
    vpc::Machine m;
    // count stays 0, so the line is taken as a first line; osec and oline get marks that would
    // show a write.
    Held h;
    h.osec = 33;
    std::strcpy(h.oline, "left as it was");
    // Not a result seqchk gives in these tests, so the 0 checked below must come from the call.
    int16_t res = 9;
    m.exec([&] { res = seqchk("\r\n50790 UTC(VELM) *", &h.count, &h.osec, h.oline, lineint(linespd())); });
    EXPECT_EQ(res, 0);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.osec, 33);
    EXPECT_STREQ(h.oline, "left as it was");
}

}  // namespace
