// The difference file only grows: a call of the program, configured with
// "a" or "A", keeps every byte of the records already there and adds its
// own record after the last one, whole or (when the disk is full) not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/config.h"
#include "diflog/diflog.h"
#include "tests/support/diflog_fixture.h"
#include "platform/vpc/machine.h"

namespace {

using diftest::Disk;
using diftest::expectprev;
using diftest::readprev;
using diftest::tcline;
using diftest::utcof;

const double dec08 = utcof(1997, 12, 8, 17, 0, 0);  // 10:00:00 MST
const std::string newrec = "97-12-08 10:00:00    12.00m    -1.00s\r\n";
const std::string cantwrite = "\n Cannot write time difference record.";

// Records of earlier calls: DOS-made ones end in CR LF, others in LF.
std::string oldrecords(int n, bool crlf)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        char r[64];
        std::snprintf(r, sizeof r, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d %8.3fs %8.2fm%s", 97, 11, 1 + i % 28,
                      i % 24, (7 * i) % 60, (13 * i) % 60, 0.125 * (i - 20), 11.0 + i,
                      crlf || i % 3 ? "\r\n" : "\n");
        s += r;
    }
    return s;
}

const std::string many = oldrecords(60, true);
const std::string mixed = oldrecords(60, false);
const PrevDiff lastofmany = {97, 11, 4, 11, 53, 47, 4.875f, 's', 70.0f, 'm'};

struct Call {
    vpc::Result res;
    PrevDiff prev{};
    int16_t wrtdif = 0;
};

// One call: the configuration reader opens the file in `mode` ('a' or 'A'),
// then arcdif writes the record for the line of 10:00:00. The DOS clock
// is 12 minutes fast, the CMOS clock 1 s slow.
Call call(const Disk &disk, char mode, long diskfree = -1)
{
    disk.put("krondal.cfg", std::string("T1\r\n1ebns") + mode + "n\r\nm\r\n1 1\r\n");
    vpc::Setup s;
    s.diskdir = disk.dir.string();
    s.utc = dec08;
    s.clockoffset = 720.5;
    s.cmosoffset = -1.0;
    s.diskfree = diskfree;
    vpc::Machine m(s);
    std::string line = tcline(dec08, 0);
    Call c;
    c.res = m.exec([&] {
        rdcfg();
        c.prev = prevdif;
        c.wrtdif = cfg.wrtdif;
        arcdif(line.c_str());
    });
    return c;
}

const PrevDiff written = {97, 12, 8, 10, 0, 0, 12.0f, 'm', -1.0f, 's'};

struct Before {
    const char *name;
    std::string file;     // krondal.dif before the call
    std::string records;  // its records: the bytes that must stay
    PrevDiff last;        // its last whole record
    bool readsnew;        // a later reading reaches the new record
    std::string sep;      // what comes between them and the new record
};

const std::string cut = oldrecords(30, true) + "97-11-31 06:0\r\n" + many;
// The last record without its line end, or with only its CR.
const std::string unended = many.substr(0, many.size() - 2);
const std::string halfend = many.substr(0, many.size() - 1);
// ... and one without a CMOS part: its unit is the line end, so it does
// not read whole and the one before it is the last.
const std::string nocmos = many + "97-11-05 12:00:00    1.000s     0.00";

const Before befores[] = {
    {"CR LF records and a Ctrl-Z", many + "\x1a", many, lastofmany, true, ""},
    {"CR LF records", many, many, lastofmany, true, ""},
    {"LF and CR LF records and a Ctrl-Z", mixed + "\x1a", mixed, lastofmany, true, ""},
    // The cut record in the middle of the file is passed over: the last
    // whole record is the last of the file, and the new one follows it.
    {"a cut record amid the others", cut, cut, lastofmany, true, ""},
    // The new record goes on a line of its own, not onto the last one.
    {"the last record without its line end", unended, unended, lastofmany, true, "\r\n"},
    {"the last record without its line end, and a Ctrl-Z", unended + "\x1a", unended, lastofmany, true, "\r\n"},
    {"the last record with a CR and no LF", halfend, halfend, lastofmany, true, "\r\n"},
    {"the last record without CMOS part or line end", nocmos, nocmos, lastofmany, true, "\r\n"},
    // A Ctrl-Z that does not end the file (a copy's, an editor's) hides
    // nothing after it from the reader, and no byte of it changes.
    {"CR LF records, a Ctrl-Z and its line end", many + "\x1a\r\n", many + "\x1a\r\n", lastofmany, true, ""},
    {"CR LF records and two Ctrl-Z", many + "\x1a\x1a", many + "\x1a", lastofmany, true, ""},
    {"records on both sides of a Ctrl-Z", cut + "\x1a\r\n" + many, cut + "\x1a\r\n" + many, lastofmany, true, ""},
};

TEST(DiflogAppend, EveryByteOfTheRecordsStays)
{
    for (char mode : {'a', 'A'}) {
        for (const Before &b : befores) {
            SCOPED_TRACE(std::string(1, mode) + ": " + b.name);
            Disk disk;
            disk.put("krondal.dif", b.file);
            Call c = call(disk, mode);
            EXPECT_EQ(c.res.out, "");
            EXPECT_EQ(c.wrtdif, mode == 'a' ? 1 : 2);
            if (mode == 'A') expectprev(c.prev, b.last);
            EXPECT_EQ(disk.get("krondal.dif"), b.records + b.sep + newrec);
            expectprev(readprev(disk).p, b.readsnew ? written : b.last);
        }
    }
}

// A full disk takes no more room: one message, and the records as they
// were. Only the byte of a Ctrl-Z that ends the file can go to the record,
// and it is blanked again, so that the next record reads whole: on a line
// of its own after the blank.
TEST(DiflogAppend, FullDiskKeepsTheRecords)
{
    for (char mode : {'a', 'A'}) {
        for (const Before &b : befores) {
            SCOPED_TRACE(std::string(1, mode) + ": " + b.name);
            Disk disk;
            disk.put("krondal.dif", b.file);
            Call c = call(disk, mode, 0);
            EXPECT_EQ(c.res.out, cantwrite);
            EXPECT_FALSE(c.res.aborted);
            std::string part(b.file.size() - b.records.size(), ' ');
            EXPECT_EQ(disk.get("krondal.dif"), b.records + part);

            // The next call, with room again, appends after what is there.
            Call next = call(disk, mode);
            EXPECT_EQ(next.res.out, "");
            if (mode == 'A') expectprev(next.prev, b.last);
            EXPECT_EQ(disk.get("krondal.dif"), b.records + part + (part.empty() ? b.sep : "\r\n") + newrec);
        }
    }
}

// A disk with room for part of the record takes that part, as DOS does;
// the part is blanked, the record is never tried again in pieces, and the
// next call in rate mode still starts from the last whole record.
TEST(DiflogAppend, NearlyFullDiskWritesOnce)
{
    for (char mode : {'a', 'A'}) {
        SCOPED_TRACE(std::string(1, mode));
        Disk disk;
        disk.put("krondal.dif", many);
        Call c = call(disk, mode, 10);
        EXPECT_EQ(c.res.out, cantwrite);
        std::string file = disk.get("krondal.dif");
        EXPECT_EQ(file, many + std::string(10, ' '));
        expectprev(readprev(disk).p, lastofmany);

        // With room again, the next record is read back whole after them.
        call(disk, mode);
        expectprev(readprev(disk).p, written);
    }
}

// A difference file that is new: "a" creates it, and the record is all of it.
TEST(DiflogAppend, NewFile)
{
    Disk disk;
    Call c = call(disk, 'a');
    EXPECT_EQ(c.res.out, "");
    EXPECT_EQ(disk.get("krondal.dif"), newrec);
}

}  // namespace
