// Whole calls at the edges where a result could come out wrong: the
// clocks read for a comparison as midnight passes, a line without a time
// code where one line's time is taken, a difference file whose last record
// lacks its line end, a CMOS clock that cannot be read, one that the set
// starts, one that moves its own hour for daylight saving, and one that DOS
// sets with its own clock.
// tests/call/call_results_btest.cpp compiles this file again for krondalb.
#include <cstring>
#include <ctime>
#include <regex>

#include "tests/support/call_fixture.h"

namespace {

using namespace calltest;

using scenario::utctext;

// The call moved by whole seconds keeps its course within each second, so
// a first call shows which line the one phase takes, and a second call,
// moved, has that line fall on local midnight (1998-06-02 00:00:00 MDT).
// The DOS clock, 0.08 s slow, then reads 23:59:59.9 at its marker, and its
// readings run over midnight.
TEST(CallResults, ComparisonReadAcrossMidnight)
{
    const double midnight = localof("98", "06", "02", "00", "00", "00");
    const double near = diftest::utcof(1998, 6, 2, 5, 59, 0);
    auto atmidnight = [&](const std::string &opts, double seen, diftest::Disk &disk) {
        return run(disk, {"--utc", utctext(near + (midnight - seen)), "--clock-offset", "-0.08"},
                   cfgfile("T555", opts));
    };

    // Compared only.
    diftest::Disk d1;
    Call first = run(d1, {"--utc", utctext(near)}, cfgfile("T555", "1ehndn"));
    Comparison k = comparison(first.r.out);
    ASSERT_TRUE(k.found) << first.r.out;
    Call c = atmidnight("1ehndn", k.velmtime, d1);
    EXPECT_EQ(c.r.status, 0);
    k = comparison(c.r.out);
    ASSERT_TRUE(k.found) << c.r.out;
    EXPECT_EQ(k.velmtime, midnight);
    EXPECT_GE(k.comptime, midnight - 0.11) << "the readings do not run over midnight";
    EXPECT_LT(k.comptime, midnight) << "the time shown is of the day before";
    EXPECT_NEAR(k.computer, -0.08, kTick + 0.001);
    EXPECT_NEAR(k.comptime - k.velmtime, k.computer, kTick + 0.001);

    // Recorded.
    diftest::Disk d2;
    run(d2, {"--utc", utctext(near)}, cfgfile("T555", "1ehnda"));
    std::vector<Record> r = records(d2.get("krondal.dif"));
    ASSERT_EQ(r.size(), 1u) << d2.get("krondal.dif");
    d2.put("krondal.dif", "");
    Call a = atmidnight("1ehnda", r[0].time, d2);
    EXPECT_EQ(a.r.status, 0);
    r = records(d2.get("krondal.dif"));
    ASSERT_EQ(r.size(), 1u) << d2.get("krondal.dif");
    EXPECT_EQ(r[0].time, midnight);
    EXPECT_EQ(r[0].compunit, 's');
    EXPECT_NEAR(r[0].comp, -0.08, kTick + 0.001);
}

// A garbled line holds no time code: where the record or the comparison
// takes one line's time, it fails as a read that times out does: no
// record, no comparison, hang-up and status 1. (What the modem sends once
// the line drops is shown on scripted lines in tests/driver/driver_test.cpp and
// in the fault campaign.)
TEST(CallResults, GarbledLineWhereOneLinesTimeIsTaken)
{
    const struct {
        const char *opts;
        const char *timeout;
    } cases[] = {
        {"1ehnsan", "\n time out in arcdif."},
        {"1ehndnn", "\n timeout after diftim."},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.opts);
        diftest::Disk disk;
        // Line 12 is the first after the header.
        Call c = run(disk, {"--service-fault", "garble:12", "--", "-d"}, cfgfile("T555", t.opts));
        const std::string &out = c.r.out;
        EXPECT_EQ(c.r.status, 1);
        EXPECT_EQ(count(out, t.timeout), 1) << out;
        EXPECT_EQ(out.find("VELM time"), std::string::npos) << out;
        EXPECT_EQ(out.find("clock set."), std::string::npos);
        EXPECT_EQ(disk.get("krondal.dif"), "");
        EXPECT_TRUE(c.sent.ends_with(kHangup));
        EXPECT_NEAR(c.dos, 0.0, 1e-3) << "the clock was changed";
    }
}

// The last record lacks its line end, as after a hand edit or a crash in
// the write: the call's record goes on a line of its own, and the call
// after it takes its rate from that record.
TEST(CallResults, DifferenceFileWhoseLastRecordLacksItsLineEnd)
{
    diftest::Disk disk;
    const std::string old = "97-12-06 10:00:14    12.125s     1.00s\r\n97-12-07 10:00:14    20.125s     3.00s";
    disk.put("krondal.dif", old);
    Call one = run(disk, {"--clock-offset", "28", "--cmos-offset", "5"}, cfgfile("T555", "1ehndAn"));
    EXPECT_EQ(one.r.status, 0);
    std::string file = disk.get("krondal.dif");
    EXPECT_EQ(file.substr(0, old.size() + 2), old + "\r\n") << file;
    std::vector<Record> r = records(file);
    ASSERT_EQ(r.size(), 3u) << file;
    EXPECT_NEAR(r[2].comp, 28.0, 2 * kTick);

    // A day later: the rate is against the record of the call before.
    Call two = run(disk, {"--utc", "1997-12-09 17:00:00", "--clock-offset", "36", "--cmos-offset", "7"},
                   cfgfile("T555", "1ehndAn"));
    EXPECT_EQ(two.r.status, 0);
    Comparison k = comparison(two.r.out);
    std::vector<double> rate = rates(two.r.out);
    ASSERT_EQ(rate.size(), 2u) << two.r.out;
    double days = (k.velmtime - r[2].time) / 86400.0;
    EXPECT_NEAR(days, 1.0, 0.01);
    EXPECT_NEAR(rate[0], (k.computer - r[2].comp) / days, 0.01);
    EXPECT_NEAR(rate[0], 36.0 - 28.0, 2 * kTick / days);
    EXPECT_NEAR(rate[1], (k.cmos - r[2].cmos) / days, 0.01);
    EXPECT_EQ(records(disk.get("krondal.dif")).size(), 4u);
}

// A real-time clock that fails its read (none fitted) is said to be so, in
// place of its comparison; the record and the rate leave it out, as when
// there is no CMOS clock.
TEST(CallResults, CmosClockThatCannotBeRead)
{
    for (const char *rtc : {"none"}) {
        SCOPED_TRACE(rtc);
        diftest::Disk disk;
        disk.put("krondal.dif", "97-12-07 10:00:14    12.125s     1.00s\r\n");
        Call c = run(disk, {"--rtc", rtc, "--clock-offset", "180"}, cfgfile("T555", "1ehnsAn"));
        const std::string &out = c.r.out;
        EXPECT_EQ(c.r.status, 0);
        EXPECT_EQ(count(out, "\n Computer clock set.\n CMOS clock could not be set."), 1) << out;
        static const std::regex tail("(computer clock tick\\(s\\)\\. |within 1 computer clock tick\\.)\n"
                                     "\n Approximate rate offset= -?\\d+\\.\\d\\d\\d sec/day\\.\n"
                                     "\n CMOS clock could not be read\\.$");
        EXPECT_TRUE(std::regex_search(out, tail)) << out;
        EXPECT_EQ(out.find("CMOS time="), std::string::npos);
        EXPECT_EQ(out.find("Compare time of CMOS"), std::string::npos);
        EXPECT_EQ(rates(out).size(), 1u);

        // Before the set, then what the set left, neither with a CMOS part.
        std::vector<Record> r = records(disk.get("krondal.dif"));
        ASSERT_EQ(r.size(), 3u) << disk.get("krondal.dif");
        EXPECT_NEAR(r[1].comp, 180.0, 2 * kTick);
        EXPECT_NEAR(r[2].comp, c.dos, 2 * kTick);
        for (int i : {1, 2}) {
            EXPECT_EQ(r[i].cmos, 0.0);
            EXPECT_EQ(r[i].cmosunit, '\n');
        }
    }
}

// A real-time clock that is not running: the BIOS starts it to set it, and
// the comparison then finds it right.
TEST(CallResults, CmosClockNotRunningIsStartedBySet)
{
    diftest::Disk disk;
    Call c = run(disk, {"--rtc", "carry", "--cmos-offset", "-5000"}, cfgfile("T555", "1ehnsnn"));
    EXPECT_EQ(c.r.status, 0);
    EXPECT_EQ(count(c.r.out, "\n Computer clock set.\n CMOS clock set."), 1) << c.r.out;
    EXPECT_NE(c.r.out.find("\n Time agrees to within 1 second."), std::string::npos) << c.r.out;
    EXPECT_LE(std::abs(c.cmos), 1.0);
}

// The CMOS clock's own daylight-saving option moves the chip's hour on
// its built-in dates (the last Sundays of April and October), which are
// not today's: the program never leaves it set and keeps the CMOS clock in
// local time itself, at each call, as the DOS clock. In 2024 the chip
// would have fallen back on 27 October, a week before the US did: a call
// ten minutes after one that set the clocks finds the CMOS clock right. In
// 1998 the US fell back that night: the CMOS clock, like the DOS clock, is
// an hour fast until a call sets it.
TEST(CallResults, CmosClockKeepsItsHourOnTheChipsOwnDate)
{
    struct Case {
        const char *utc;  // the first call, which sets the clocks before 02:00 MDT
        double cmos;      // CMOS minus true local time in the second
        const char *says;  // a pattern of the comparison
    };
    const Case cases[] = {
        {"1998-10-25 07:59:00", 3600.0,
         "\nCMOS time= 98-10-25 02:(\\d\\d:\\d\\d)\nVELM time= 98-10-25 01:\\1\n Computer clock fast by 60\\.000 minutes\\."},
        {"2024-10-27 07:59:00", 0.0,
         "\nCMOS time= 24-10-27 (02:\\d\\d:\\d\\d)\nVELM time= 24-10-27 \\1\n Time agrees to within 1 second\\."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utc);
        diftest::Disk disk;
        disk.put("krondal.cfg", cfgfile("T555", "1ehnsnn"));
        scenario::Options o;
        ASSERT_EQ(scenario::parse({"--utc", c.utc}, o), "");
        o.setup.diskdir = disk.dir.string();
        scenario::Call call(o);
        vpc::Result first = call.run(krondal);
        EXPECT_EQ(count(first.out, "\n CMOS clock set."), 1) << first.out;
        EXPECT_NEAR(call.machine().cmosminustrue(), 0.0, 1.0);
        call.machine().idle(600 * peer::kSec);
        disk.put("krondal.cfg", cfgfile("T555", "1ehndnn"));  // compare only
        vpc::Result second = call.run(krondal);
        EXPECT_EQ(second.status, 0);
        EXPECT_TRUE(std::regex_search(second.out, std::regex(c.says))) << second.out;
        EXPECT_NEAR(call.machine().cmosminustrue(), c.cmos, 1.0);
    }
}

// atflag 0 leaves the CMOS clock alone, but DOS 3.3 and later set it when
// the program sets the DOS clock: the CMOS clock then holds the received
// time too, to within a second, though nothing says so.
TEST(CallResults, AtflagZeroUnderDos33StillSetsTheCmosClock)
{
    struct Case {
        const char *dos;
        double cmos;  // CMOS minus true local time after the call
    };
    for (const Case &c : {Case{"3.2", 5000.0}, Case{"3.3", 0.0}, Case{"6.22", 0.0}}) {
        SCOPED_TRACE(c.dos);
        Call k = run({"--dos", c.dos, "--cmos-offset", "5000"}, cfgfile("T555", "1ehnsnn", "m", "1 0"));
        EXPECT_EQ(k.r.status, 0);
        EXPECT_EQ(count(k.r.out, "\n Computer clock set."), 1) << k.r.out;
        EXPECT_EQ(k.r.out.find("CMOS"), std::string::npos) << k.r.out;
        EXPECT_NEAR(k.cmos, c.cmos, 1.0);
    }
}

}  // namespace

namespace {

// The difference file in the rate mode when it cannot give a rate or
// cannot take a record: the call says which, prints no field it never
// read, and still gives what it can.
TEST(CallResults, DifferenceFileThatCannotGiveOrTakeARecord)
{
    const std::string rec = "97-12-07 10:00:14    20.125s     3.00s\r\n";
    struct Case {
        const char *what;
        const char *file;       // krondal.dif before the call
        bool readonly;
        const char *message;    // what the call says of the file
        std::size_t rates;      // rate lines
        std::size_t records;    // records in the file after the call
    } const cases[] = {
        // A break before any record leaves an empty file behind.
        {"empty", "", false, "\n Can't read previous difference for rate estimate.", 0, 1},
        {"only a cut record", "97-12-07 10:00:14    20.1", false,
         "\n Can't read previous difference for rate estimate.", 0, 1},
        {"read-only", rec.c_str(), true, "\n Cannot open file for writing time difference", 2, 1},
        {"read-only and empty", "", true,
         "\n Can't read previous difference for rate estimate.\n Cannot open file for writing time difference", 0,
         0},
    };
    for (const Case &e : cases) {
        for (const char *opts : {"1ehndAn", "1ehnsAn"}) {
            SCOPED_TRACE(std::string(e.what) + ", " + opts);
            diftest::Disk disk;
            disk.put("krondal.dif", e.file);
            std::vector<std::string> args = {"--clock-offset", "28", "--cmos-offset", "5"};
            if (e.readonly) args.insert(args.end(), {"--read-only", "KRONDAL.DIF"});
            args.insert(args.end(), {"--", "-d"});
            Call c = run(disk, args, cfgfile("T555", opts));
            const std::string &out = c.r.out;
            EXPECT_EQ(c.r.status, 0);
            EXPECT_EQ(out.find('\0'), std::string::npos) << out;
            EXPECT_EQ(count(out, e.message), 1) << out;
            EXPECT_EQ(out.find("nits of difference"), std::string::npos) << out;
            EXPECT_EQ(out.find("previous time difference") != std::string::npos, e.rates > 0) << out;
            EXPECT_EQ(out.find("Cannot write time difference record."), std::string::npos) << out;
            EXPECT_EQ(rates(out).size(), e.rates) << out;
            std::string file = disk.get("krondal.dif");
            EXPECT_EQ(file.substr(0, std::strlen(e.file)), e.file);
            // A set adds the record of what it left, where the file takes one.
            std::size_t sets = opts[4] == 's' && !e.readonly ? 1 : 0;
            EXPECT_EQ(records(file).size(), e.records + sets) << file;
        }
    }
}

}  // namespace
