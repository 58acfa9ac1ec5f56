// The difference record on the virtual PC: what arcdif writes for clocks
// set up fast or slow, what rdprev reads back, and the two together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "diflog/diflog.h"
#include "tests/support/diflog_fixture.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"
#include "timecode/timecode.h"

namespace {

using diftest::Disk;
using diftest::expectprev;
using diftest::expecttime;
using diftest::readprev;
using diftest::tcline;
using diftest::utcof;

// DOS shows the start of the current tick in truncated hundredths. Tick
// 650422 of the day starts at 09:55:24.750038, so it shows 24.75 with an
// error of 38 microseconds: a DOS clock standing just past that edge
// when the line for 09:55:25 arrives is 0.250 s behind to the third
// decimal. A clock put this way is what the -0.250 case needs.
const double t650422 = 650422.0 * 86400.0 / 0x1800B0;
const double at095525 = utcof(1997, 12, 8, 16, 55, 25);  // 09:55:25 MST
const double behind250 = t650422 - (9 * 3600 + 55 * 60 + 25) + 20e-6;

const double dec08 = utcof(1997, 12, 8, 17, 0, 0);  // 10:00:00 MST, code 00
const double day = 86400;

struct Clocks {
    double utc;          // true UTC when the line's marker arrives: the second it names
    int code;            // daylight-saving code of the line
    double clockoffset;  // DOS clock minus true local time
    double cmosoffset;   // CMOS clock minus true local time
    int atflag;
};

// One call of arcdif for the line of the true second, on a file opened
// for appending; the result is the file's bytes.
std::string writeone(const Clocks &k, vpc::Result *res = nullptr)
{
    Disk disk;
    vpc::Setup s;
    s.diskdir = disk.dir.string();
    s.utc = k.utc;
    s.clockoffset = k.clockoffset;
    s.cmosoffset = k.cmosoffset;
    vpc::Machine m(s);
    std::string line = tcline(k.utc, k.code);
    vpc::Result r = m.exec([&] {
        cfg.atflag = (int16_t)k.atflag;
        diffile = dosopen("krondal.dif", "at");
        arcdif(line.c_str());
    });
    if (res) *res = r;
    return disk.get("krondal.dif");
}

struct WriteCase {
    const char *name;
    Clocks k;
    const char *record;
};

TEST(DiflogRecordArcdif, RecordFormat)
{
    const WriteCase cases[] = {
        {"0.250 s behind, no CMOS clock", {at095525, 0, behind250, 0, 0},
         "97-12-08 09:55:25   -0.250s     0.00\r\n"},
        {"CMOS clock 1 s behind", {at095525, 0, behind250, -1.0, 1},
         "97-12-08 09:55:25   -0.250s    -1.00s\r\n"},
        {"12 minutes ahead", {dec08, 0, 720.5, 0, 0}, "97-12-08 10:00:00    12.00m     0.00\r\n"},
        {"12 minutes behind", {dec08, 0, -719.5, 0, 0}, "97-12-08 10:00:00   -12.00m     0.00\r\n"},
        // 15:30 against 14:00: H is 1, so minutes.
        {"90 minutes", {utcof(1997, 12, 8, 21, 0, 0), 0, 5400.5, 0, 0},
         "97-12-08 14:00:00    90.00m     0.00\r\n"},
        // 16:10 against 13:40: H is 3.
        {"3 hours", {utcof(1997, 12, 8, 20, 40, 0), 0, 9000.5, 0, 0},
         "97-12-08 13:40:00     3.00h     0.00\r\n"},
        {"one day ahead", {dec08, 0, day + 0.5, 0, 0}, "97-12-08 10:00:00    24.00h     0.00\r\n"},
        {"two days ahead", {dec08, 0, 2 * day + 0.5, 0, 0}, "97-12-08 10:00:00     2.00d     0.00\r\n"},
        {"two days behind", {dec08, 0, -2 * day + 0.5, 0, 0},
         "97-12-08 10:00:00    -2.00d     0.00\r\n"},
        {"CMOS clock minutes", {dec08, 0, 720.5, -719.5, 1}, "97-12-08 10:00:00    12.00m   -12.00m\r\n"},
        {"CMOS clock hours", {dec08, 0, 720.5, 3 * 3600 + 0.5, 1},
         "97-12-08 10:00:00    12.00m     3.00h\r\n"},
        {"CMOS clock a day behind", {dec08, 0, 720.5, -day, 1}, "97-12-08 10:00:00    12.00m   -24.00h\r\n"},
        {"CMOS clock days", {dec08, 0, 720.5, 5 * day, 1}, "97-12-08 10:00:00    12.00m     5.00d\r\n"},
        // Daylight time, code 50: 16:55:25 UTC is 10:55:25 MDT; the CMOS year 05 is 2005.
        {"the year 2005", {utcof(2005, 6, 15, 16, 55, 25), 50, 720.5, -1.0, 1},
         " 5-06-15 10:55:25    12.00m    -1.00s\r\n"},
        {"the year 2000", {utcof(2000, 1, 1, 17, 0, 0), 0, -2 * day + 0.5, 0, 0},
         " 0-01-01 10:00:00    -2.00d     0.00\r\n"},
        // Clocks back at 1 January 1980 after a flat battery: the CMOS year
        // 80 is 1980, as the setting and the comparison take it, not 2080.
        {"both clocks reset to 1980", {dec08, 0, -6551 * day + 0.5, -6551 * day + 0.5, 1},
         "97-12-08 10:00:00 -6551.00d -6551.00d\r\n"},
        // A record of the 1980s tells the differences, not a century.
        {"the year 1985", {utcof(1985, 6, 1, 17, 0, 0), 50, 720.5, -1.0, 1},
         "85-06-01 11:00:00    12.00m    -1.00s\r\n"},
        {"CMOS clock in 1989", {dec08, 0, 720.5, -3000 * day, 1}, "97-12-08 10:00:00    12.00m -3000.00d\r\n"},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        vpc::Result r;
        EXPECT_EQ(writeone(c.k, &r), c.record);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.aborted);
    }
}

// Differences in seconds carry the tick fraction: they agree with the
// machine's offset to DOS's hundredths. Across the end of a leap year the
// day count must be exact, or the seconds turn into -23 hours.
TEST(DiflogRecordArcdif, SecondsAgreeWithTheClock)
{
    struct Case {
        const char *name;
        Clocks k;
        const char *date;
        double seconds;
    } cases[] = {
        {"1.5 s ahead", {dec08, 0, 1.5, 0, 0}, "97-12-08 10:00:00", 1.5},
        {"3.7 s behind", {dec08, 0, -3.7, 0, 0}, "97-12-08 10:00:00", -3.7},
        {"4 s ahead into 1997", {utcof(1997, 1, 1, 6, 59, 58), 0, 4.02, 0, 0}, "96-12-31 23:59:58", 4.02},
        {"2 s behind into 1997", {utcof(1997, 1, 1, 7, 0, 1), 0, -2.02, 0, 0}, "97-01-01 00:00:01", -2.02},
        {"a second behind into 2000", {utcof(2000, 1, 1, 7, 0, 0), 0, -0.6, 0, 0}, " 0-01-01 00:00:00",
         -0.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string rec = writeone(c.k);
        ASSERT_EQ(rec.size(), 38u) << rec;
        EXPECT_EQ(rec.substr(0, 17), c.date);
        EXPECT_EQ(rec.substr(26), "s     0.00\r\n");
        double v = std::stod(rec.substr(17, 9));
        EXPECT_LE(v, c.seconds + 0.0006);
        EXPECT_GE(v, c.seconds - 0.0106);
    }
}

// A line that holds no time code: the record holds what the decoder makes
// of it, whole, and reads back.
TEST(DiflogRecordArcdif, LineWithoutTimeCode)
{
    for (const char *line : {"", "-", "no time code here *", "12-", "97-1x-08 17:00:00 00 *"}) {
        SCOPED_TRACE(line);
        Disk disk;
        vpc::Setup s;
        s.diskdir = disk.dir.string();
        vpc::Machine m(s);
        ReceivedTime r{};
        m.exec([&] {
            diffile = dosopen("krondal.dif", "at");
            arcdif(line);
            r = dectim(line, DECLOG);
        });
        char date[64];
        std::snprintf(date, sizeof date, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", r.yr % 100, r.mon, r.day,
                      r.hour, r.min, r.sec);
        std::string rec = disk.get("krondal.dif");
        EXPECT_EQ(rec.substr(0, std::strlen(date)), date);
        ASSERT_GE(rec.size(), 2u);
        EXPECT_EQ(rec.substr(rec.size() - 2), "\r\n");
        EXPECT_EQ(rec.find('\n'), rec.size() - 1);

        diftest::Prev got = readprev(m);
        EXPECT_EQ(got.ok, 1);
        expecttime(got.p, r);
        EXPECT_NE(std::strchr("dhms", got.p.compunit), nullptr);
        EXPECT_NE(std::strchr("dhms", got.p.cmosunit), nullptr);
    }
}

struct ReadCase {
    const char *name;
    const char *file;  // krondal.dif, null when there is none
    int16_t ret;       // 1: a whole record was read
    PrevDiff want;
    bool open = true;  // the stream is left open for this call's record
};

const char *rec1 = "97-12-08 10:00:00   -0.250s    -1.00s\r\n";
const char *rec2 = "97-12-09 11:01:02    12.00m     3.00h\r\n";
const char *rec3 = "97-12-10 12:02:03     2.00d   -24.00h\r\n";

TEST(DiflogRecordRdprev, LastWholeRecord)
{
    const PrevDiff p1 = {97, 12, 8, 10, 0, 0, -0.25f, 's', -1.0f, 's'};
    const PrevDiff p2 = {97, 12, 9, 11, 1, 2, 12.0f, 'm', 3.0f, 'h'};
    const PrevDiff p3 = {97, 12, 10, 12, 2, 3, 2.0f, 'd', -24.0f, 'h'};
    const std::string three = std::string(rec1) + rec2 + rec3;
    const std::string ctrlz = three + "\x1a";
    const std::string cuttime = three + "97-12-11 13:0";
    const std::string cutcomp = three + "97-12-11 13:03:04     1.5";
    const std::string cutcmos = three + "97-12-11 13:03:04     1.50s  ";
    const std::string cutcmosunit = three + "97-12-11 13:03:04     1.50s    -1.0";
    const std::string cutmid = std::string(rec1) + rec2 + "97-12-10 12:0\r\n" + rec3;
    // Its year would read as the CMOS difference and '-' as its unit.
    const std::string cutmid2 = std::string(rec1) + "97-12-09 06:00:28    1.5\r\n" + rec2 + rec3;
    const std::string blanked = std::string(rec1) + rec2 + "                       " + rec3;
    // A Ctrl-Z short of the end, as a copy or an editor leaves it, with
    // records after it; one amid a record is passed over as well.
    const std::string zlineend = std::string(rec1) + rec2 + "\x1a\r\n" + rec3;
    const std::string ztwice = std::string(rec1) + rec2 + "\x1a\x1a" + rec3 + "\x1a";
    const std::string zamid = std::string(rec1) + rec2 + "97-12-10 12:02:03 \x1a    2.00d   -24.00h\r\n";
    const ReadCase cases[] = {
        {"no file", nullptr, 0, {}, false},
        // No record, so no rate, but the stream for this call's record.
        {"empty file", "", 0, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one record", rec1, 1, p1},
        {"three records", three.c_str(), 1, p3},
        {"line ends without CR", "97-12-09 11:01:02    12.00m     3.00h\n", 1, p2},
        {"a Ctrl-Z at the end", ctrlz.c_str(), 1, p3},
        {"without CMOS unit", "97-12-08 10:00:00   -0.250s     0.00\r\n", 1,
         {97, 12, 8, 10, 0, 0, -0.25f, 's', 0.0f, '\n'}},
        {"the year 2005", " 5-06-15 10:55:25    12.00m    -1.00s\r\n", 1,
         {105, 6, 15, 10, 55, 25, 12.0f, 'm', -1.0f, 's'}},
        {"the year 1980", "80-01-01 00:00:00     0.001s     0.00s\r\n", 1,
         {80, 1, 1, 0, 0, 0, 0.001f, 's', 0.0f, 's'}},
        {"the year 2079", "79-12-31 23:59:59 -9999.00d -32767.00d\r\n", 1,
         {179, 12, 31, 23, 59, 59, -9999.0f, 'd', -32767.0f, 'd'}},
        {"cut in the time", cuttime.c_str(), 1, p3},
        {"cut in the computer difference", cutcomp.c_str(), 1, p3},
        {"cut before the CMOS difference", cutcmos.c_str(), 1, p3},
        {"cut before the CMOS unit", cutcmosunit.c_str(), 1, p3},
        // No field comes from the line after a cut record: the whole
        // records after it are read, and the last of them is kept.
        {"a cut record amid the others", cutmid.c_str(), 1, p3},
        {"a record cut in its computer difference amid the others", cutmid2.c_str(), 1, p3},
        {"records after blanks on the line", blanked.c_str(), 1, p3},
        {"only a cut record", "97-12-11 13:03:04     1.5", 0, {100, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a record after a Ctrl-Z and its line end", zlineend.c_str(), 1, p3},
        {"a record after two Ctrl-Z", ztwice.c_str(), 1, p3},
        {"a Ctrl-Z amid the last record", zamid.c_str(), 1, p3},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Disk disk;
        if (c.file) disk.put("krondal.dif", c.file);
        diftest::Prev got = readprev(disk);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.ok, c.ret);
        EXPECT_EQ(got.open, c.open);
        expectprev(got.p, c.want);
        if (c.file) {
            EXPECT_EQ(disk.get("krondal.dif"), c.file);
        }
    }
}

// A file that is a device without an end (a link to /dev/zero) gives no
// record, and the reader ends.
TEST(DiflogRecordRdprev, DeviceWithoutEndEnds)
{
    Disk disk;
    ASSERT_EQ(symlink("/dev/zero", (disk.dir / "krondal.dif").c_str()), 0);
    diftest::Prev got = readprev(disk);
    EXPECT_EQ(got.ok, 0);
    EXPECT_EQ(got.out, "");
}

// In diagnostic mode the record is shown as read, the year before 100 is added.
TEST(DiflogRecordRdprev, DiagnosticLine)
{
    const struct {
        const char *file;
        const char *out;
    } cases[] = {
        {" 5-06-15 10:55:25    12.00m    -1.00s\r\n",
         "\n previous time difference\t   \n 5  6 15 10 55 25 12.000000  units= m-1.000000 s \n"},
        {"97-12-08 10:00:00   -0.250s     0.00\r\n",
         "\n previous time difference\t   \n97 12  8 10  0  0 -0.250000  units= s0.000000 \n \n"},
        // No whole record, no fields to show (they were never read).
        {"", ""},
        {"97-12-11 13:03:04     1.5", ""},
    };
    for (const auto &c : cases) {
        Disk disk;
        disk.put("krondal.dif", c.file);
        vpc::Setup s;
        s.diskdir = disk.dir.string();
        vpc::Machine m(s);
        vpc::Result r = m.exec([] {
            cfg.debug = 1;
            rdprev();
        });
        EXPECT_EQ(r.out, c.out);
    }
}

// Every unit of both clocks goes through arcdif and comes back through
// rdprev, record after record in one file.
TEST(DiflogRecord, RoundTripOfEveryUnit)
{
    struct Case {
        const char *name;
        Clocks k;
        char compunit;
        double compdif;  // seconds: to DOS's hundredths
        char cmosunit;
        float cmosdif;
    } cases[] = {
        {"seconds", {dec08, 0, 3.3, -2.0, 1}, 's', 3.3, 's', -2.0f},
        {"minutes", {dec08 + day, 0, -719.5, 660.5, 1}, 'm', -12, 'm', 11.0f},
        {"hours", {dec08 + 2 * day, 0, 3 * 3600 + 0.5, -5 * 3600 + 0.5, 1}, 'h', 3, 'h', -5.0f},
        {"days", {dec08 + 3 * day, 0, -3 * day + 0.5, 4 * day + 0.5, 1}, 'd', -3, 'd', 4.0f},
        {"the year 2005, no CMOS clock", {utcof(2005, 6, 15, 16, 55, 25), 50, -0.5, 0, 0}, 's', -0.5,
         '\n', 0.0f},
    };
    Disk disk;
    size_t size = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpc::Setup s;
        s.diskdir = disk.dir.string();
        s.utc = c.k.utc;
        s.clockoffset = c.k.clockoffset;
        s.cmosoffset = c.k.cmosoffset;
        vpc::Machine m(s);
        std::string line = tcline(c.k.utc, c.k.code);
        ReceivedTime r{};
        m.exec([&] {
            cfg.atflag = (int16_t)c.k.atflag;
            diffile = dosopen("krondal.dif", "at");
            arcdif(line.c_str());
            r = dectim(line.c_str(), DECLOG);
        });
        std::string file = disk.get("krondal.dif");
        EXPECT_EQ(file.size(), size + (c.k.atflag ? 39 : 38));
        size = file.size();

        diftest::Prev got = readprev(m);
        EXPECT_EQ(got.ok, 1);
        const PrevDiff &p = got.p;
        expecttime(p, r);
        EXPECT_EQ(p.compunit, c.compunit);
        if (c.compunit == 's') {
            EXPECT_LE(p.compdif, c.compdif + 0.0006);
            EXPECT_GE(p.compdif, c.compdif - 0.0106);
        } else {
            EXPECT_EQ(p.compdif, c.compdif);
        }
        EXPECT_EQ(p.cmosunit, c.cmosunit);
        EXPECT_EQ(p.cmosdif, c.cmosdif);
    }
}

}  // namespace
