// Lines that hold no time code, through every routine that takes a line.
// Each line sits in a heap block of exactly its size, so that a read
// outside it shows under the sanitizer build.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "config/config.h"
#include "platform/vpc/machine.h"
#include "timecode/timecode.h"
#include "tests/support/timecode_lines.h"

namespace {

std::unique_ptr<char[]> exact(const std::string &s)
{
    std::unique_ptr<char[]> p(new char[s.size() + 1]);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

std::vector<std::string> malformed()
{
    std::vector<std::string> v = {
        "",
        "\r\n",
        "no dash at all *",
        "-",
        "-12-08 05:30:00 00 *",
        "7-12-08 05:30:00 00 *",
        "97-1",
        "97-12-08 05:3",
        "97-12-08 05:30:00",
        "ab-cd-ef gh:ij:kl mn *",
        "97-00-08 05:30:00 00 *",
        "97-13-08 05:30:00 00 *",
        "97-99-31 23:59:59 50 *",
        "97-00-00 00:00:00 01 *",
        "97--5-01 00:00:00 00 *",
        "97-12-08 05:30:00 99999999999999999999999999 *",
        "97-12-08 99:99:99 -99 *",
        "\x7f\x01-\x02\x03-\x04",
        std::string(280, '9'),
        std::string(280, '-'),
        std::string(279, 'x') + "-",
        std::string(278, ' ') + "9-",
        "97-12-08 05:30:00 " + std::string(262, '7'),
    };
    return v;
}

// Fields that do not convert are 0; with no zone and no daylight saving
// they come out as read (the year widened).
TEST(TimecodeRobust, FieldsThatDoNotConvertAreZero)
{
    struct Case {
        const char *line;
        int yr, mon, day, hour, min, sec;
    } const cases[] = {
        {"no dash at all", 100, 0, 0, 0, 0, 0},
        {"ab-cd-ef gh:ij:kl mn", 100, 0, 0, 0, 0, 0},
        {"97-12-08 05:3", 97, 12, 8, 5, 3, 0},
        {"97-12-08 05:30:00", 97, 12, 8, 5, 30, 0},
        {"97-13-08 05:30:00 00", 97, 13, 8, 5, 30, 0},
        {"-12-08 05:30:00 00", 99, 0, 0, 0, 0, 0},  // "-1" is read as the year
    };
    cfg.utcdif = 0;
    cfg.dsflag = 0;
    for (const Case &c : cases) {
        const auto line = exact(c.line);
        for (int16_t v : {int16_t(DECCLOCK), int16_t(DECLOG)}) {
            const ReceivedTime r = dectim(line.get(), v);
            const int got[6] = {r.yr, r.mon, r.day, r.hour, r.min, r.sec};
            const int want[6] = {c.yr + (v == DECLOG && c.yr >= 80 && c.yr < 90 ? 100 : 0), c.mon, c.day,
                                 c.hour, c.min, c.sec};
            for (int i = 0; i < 6; i++)
                EXPECT_EQ(got[i], want[i]) << c.line << " field " << i;
        }
    }
    cfg = cfgbuiltin;
}

// Rolling back from day 0 of month 0, or forward in month 99, takes the
// days of a month within the tables.
TEST(TimecodeRobust, MonthsOutsideTheTables)
{
    cfg.utcdif = -7;
    cfg.dsflag = 1;
    const auto back = exact("97-00-00 00:00:00 00");
    const ReceivedTime b = dectim(back.get(), DECCLOCK);
    EXPECT_EQ(b.mon, 12);
    EXPECT_EQ(b.day, 31);
    EXPECT_EQ(b.yr, 96);
    const auto fwd = exact("97-99-31 23:00:00 00");
    cfg.utcdif = 3;
    const ReceivedTime f = dectim(fwd.get(), DECCLOCK);
    EXPECT_EQ(f.mon, 1);
    EXPECT_EQ(f.day, 1);
    EXPECT_EQ(f.yr, 98);
    for (int m : {-32768, -5, 0, 13, 99, 32767})
        EXPECT_EQ(daydif(97, static_cast<int16_t>(m), 1, 97, static_cast<int16_t>(m), 1), 0) << m;
    cfg = cfgbuiltin;
}

// A line holds a time code when its stretch converts whole, with the date
// and the time in range; the daylight-saving code is taken as it comes.
TEST(TimecodeRobust, WhichLinesHoldATimeCode)
{
    const struct {
        std::string line;
        int16_t code;
    } cases[] = {
        {"\r\n50790 97-12-08 17:00:12 00 0 +.1 045.0 UTC(VELM) #", 1},
        {tctest::tcline(0, 2, 29, 23, 59, 59, 50), 1},
        {"97-12-31 23:59:60 00 *", 1},  // a leap second
        {"97-12-08 05:30:00 99999999999999999999999999 *", 1},
        {"97-12-08 05:30:0097-12-08 05:30:01 00 *", 1},  // two lines run together: the last one's
        {"", 0},
        {"\r\nNO CARRIER\r\n#", 0},
        {" #", 0},
        {"\r\n50790 97-12-0#", 0},
        {"97-12-08 05:30:00", 0},
        {"ab-cd-ef gh:ij:kl mn *", 0},
        {"97-00-08 05:30:00 00 *", 0},
        {"97-13-08 05:30:00 00 *", 0},
        {"97-12-00 05:30:00 00 *", 0},
        {"97-12-32 05:30:00 00 *", 0},
        {"97-12-08 24:00:00 00 *", 0},
        {"97-12-08 23:60:00 00 *", 0},
        {"97-12-08 23:59:61 00 *", 0},
        {"97--5-01 00:00:00 00 *", 0},
    };
    for (const auto &c : cases) {
        const auto line = exact(c.line);
        EXPECT_EQ(hascode(line.get()), c.code) << c.line;
    }
}

TEST(TimecodeRobust, EveryRoutineTakesEveryLine)
{
    const std::string good = tctest::tcline(97, 12, 8, 5, 30, 20, 0);
    for (const std::string &text : malformed()) {
        const auto line = exact(text);
        for (int utcdif : {-7, 0, 23, -23, 32767, -32768}) {
            cfg.utcdif = static_cast<int16_t>(utcdif);
            cfg.dsflag = 1;
            dectim(line.get(), DECCLOCK);
            dectim(line.get(), DECLOG);
        }
        hascode(line.get());
        cfg = cfgbuiltin;

        vpc::Machine m;
        const vpc::Result r = m.exec([&] {
            cfg.atflag = 1;
            cfg.wrtdif = 2;  // with the all-zero previous record
            cfg.debug = 1;
            int16_t count = 0, osec = 0;
            char oline[OLINELEN] = "";
            // As a first line, then as the second line of a held pair, and
            // once more after it.
            seqchk(line.get(), &count, &osec, oline, 1);
            seqchk(line.get(), &count, &osec, oline, 1);
            count = 0;
            const auto held = exact(good);
            EXPECT_EQ(seqchk(held.get(), &count, &osec, oline, 1), 0);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(seqchk(line.get(), &count, &osec, oline, 1), -1) << text;
            EXPECT_EQ(count, 0);
            parset(line.get());
            diftim(line.get());
        });
        EXPECT_FALSE(r.aborted);
        EXPECT_NE(r.out.find("\n sequence error"), std::string::npos);
        EXPECT_NE(r.out.find("\nVELM time= "), std::string::npos) << "diftim ran to its end: " << text;
    }
}

}  // namespace
