// The reader of krondal.cfg on the virtual PC: file contents against the
// record and the console output. tests/config/rdcfg_btest.cpp compiles this file
// again for krondalb, where the port character and the address line differ.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "diflog/diflog.h"
#include "tests/support/diflog_fixture.h"
#include "platform/vpc/machine.h"

namespace {

using diftest::Disk;
namespace fs = std::filesystem;

// Runs rdcfg on a fresh disk and machine for each file text, then compares the console output, the
// way the run ended and the configuration record with what is expected. The main test walks a
// table whose rows state only how the record differs from cfgbuiltin; read prepares the disk,
// makes the run and returns an Outcome. NUL characters and the speed and redial letters have tests
// of their own that go through the same read. The message strings are built from syn, so syn has
// to stay defined ahead of them.
const std::string syn = "\n Syntax error in config. file ";
const std::string premeof = syn + " " + " -- premature EOF \n ";
const std::string noconfig = "\n can't open file krondal.cfg, use default configuration.";
const std::string nodifopen = "\n Cannot open file for writing time difference";
// In rate mode the previous record is looked for before the file is opened for appending, so this
// message precedes nodifopen when both appear.
const std::string noprev = "\n Can't read previous difference for rate estimate.";
#ifndef KRONDALB
const std::string badport = syn + " -- comport must be 1,2 3,4 or h \n";
#else
const std::string badport = syn + " -- comport not 1 or 2 \n";
#endif

std::string warn(int pos, const char *what)
{
    return "\n Warning, Line 2 Char " + std::to_string(pos) + " not " + what + " assumed.";
}

// "ATD", the dial text, CR, then NUL to the end of the field.
void tel(ConfigRecord &c, const std::string &text)
{
    // Clears the built-in number first, because expectrecord compares the whole field and digits
    // left behind a shorter number would fail it.
    std::memset(c.telnum, 0, sizeof c.telnum);
    std::string s = "ATD" + text + "\r";
    // Copies no terminating NUL; the cleared field supplies it. The text has to fit: the longest
    // accepted, 25 characters, makes 29 bytes with "ATD" and CR.
    std::memcpy(c.telnum, s.data(), s.size());
}

// What krondal.dif is before the run.
enum Dif { None, Records, Blocked };

// One row of the table. The last three members have defaults, so a row that ends normally and has
// no difference file stops after out.
struct Case {
    const char *name;
    // A plain C string, which ends at its first NUL; files that contain one are written by their
    // test instead.
    const char *file;  // krondal.cfg, or null when there is none
    // Null in fatal rows, where no record is compared; any other row must supply a function, even
    // an empty one.
    std::function<void(ConfigRecord &)> want;  // changes to the built-in record
    // The complete console output, compared exactly; empty means that rdcfg must print nothing.
    std::string out;
    // Set when the file is refused: the run must abort with status 3.
    bool fatal = false;
    Dif dif = None;
    bool difopen = false;  // diffile left open
};

// Serves as the previous record for rate mode, and is compared with the file after the run to show
// that nothing was added or lost.
const char *oneRecord = "97-12-08 10:00:03    -0.250s     0.00\r\n";

// "P5551234", "2BCYDNR", "C", "0 0": a change of every field line 2 sets.
void crlfwant(ConfigRecord &c)
{
    tel(c, "P5551234");
    c.cmport = 1;
    c.echo = 0;
    c.hs = 2;
    c.spflag = 1;
    c.lpt1 = 1;
    c.setclk = 0;
    c.retry = 6;
    c.utcdif = -6;
    c.dsflag = 0;
    c.atflag = 0;
}

// Most files: a dial text, the options under test, then valid lines 3 and 4.
const std::vector<Case> &cases()
{
    // Built once, at the first call. Rows don't depend on their order, since each gets its own
    // disk and machine.
    static const std::vector<Case> t = {
        {"no file", nullptr, [](ConfigRecord &) {}, noconfig},
        {"options with a comment", "T5551234\n1ebnsnr  ; redial three times \xff\n-5\n0 0\n",
         [](ConfigRecord &c) {
             tel(c, "T5551234");
             // Lower-case r means 3 redials and upper-case R means 6; the text after the seventh
             // option is skipped.
             c.retry = 3;
             c.utcdif = -5;
             c.dsflag = 0;
             c.atflag = 0;
         },
         ""},
        {"CR LF line ends", "P5551234\r\n2BCYDNR\r\nC\r\n0 0\r\n",
         crlfwant,
         ""},
        {"CR LF and a Ctrl-Z at the end", "P5551234\r\n2BCYDNR\r\nC\r\n0 0\r\n\x1a",
         crlfwant,
         ""},
        {"a Ctrl-Z ends the file before the flags", "T1\r\n1ebnsn\r\nm\r\n\x1a", nullptr, premeof, true},
        {"a Ctrl-Z amid the file is passed over", "P5551234\r\n2BCYDNR\r\nC\r\n\x1a" "0 0\r\n\x1a", crlfwant,
         ""},
        {"empty file", "", nullptr, premeof, true},
        {"line 1 without line end", "T5551234", nullptr, premeof, true},
        {"line 1 of 25 characters", "T123456789012345678901234\n1ebnsn\nm\n1 1\n",
         [](ConfigRecord &c) { tel(c, "T123456789012345678901234"); }, ""},
        {"line 1 of 26 characters", "T1234567890123456789012345\n1ebnsn\nm\n1 1\n", nullptr,
         syn + " -- telephone # too long. \n", true},
        {"empty line 1", "\n1ebnsn\nm\n1 1\n", [](ConfigRecord &c) { tel(c, ""); }, ""},
        {"dial text of modem commands", "ATZ|ATDT5551234\n1ebnsn\nm\n1 1\n",
         [](ConfigRecord &c) { tel(c, "ATZ|ATDT5551234"); }, ""},
        {"line 2 of exactly six characters", "T1\n1ebnsn\n-5\n1 1\n",
         [](ConfigRecord &c) {
             // The line end itself stands as the seventh option and means no redial, so retry
             // keeps its built-in 0.
             tel(c, "T1");
             c.utcdif = -5;
         },
         ""},
        // The line end is taken as the clock character and line 3 supplies
        // the difference-file and redial characters; the lines shift by one.
        {"line 2 of four characters", "T1\n1ebn\nnr rest\n-5\n0 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.setclk = 0;
             c.retry = 3;
             c.utcdif = -5;
             c.dsflag = 0;
         },
         warn(5, "s or d -- d")},
        {"line 2 of three characters", "T1\n1eb\n-5\n0 1\n", nullptr,
         warn(4, "y or n -- n") + warn(5, "s or d -- d") + warn(6, "a or n -- n") + premeof, true},
        {"end of file in line 2", "T1\n1eb", nullptr, premeof, true},
        {"end of file at the seventh option", "T1\n1ebnsn", nullptr, premeof, true},
        {"end of file after seven options", "T1\n1ebnsnr", nullptr, premeof, true},
        {"end of file in the rest of line 2", "T1\n1ebnsnr comment", nullptr, premeof, true},
        {"doubtful characters 2 to 6", "T1\n1xxxxxx\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // The only assumed value that differs from the built-in record; e, h, n and n are
             // what it holds already. The seventh x means no redial and draws no warning.
             c.setclk = 0;
         },
         "\nWarning, Line 2 Char 2 not e or b -- e assumed."
         "\n Line 2 speed char 3 not recognized -- h assumed." +
             warn(4, "y or n -- n") + warn(5, "s or d -- d") + warn(6, "a or n -- n")},
        {"upper-case options", "T1\n1EHNSNM\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.retry = -1;
         },
         ""},
        {"speed L, pulse y", "T1\n1eLysnR\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.hs = 0;
             c.lpt1 = 1;
             c.retry = 6;
         },
         ""},
        {"speed G follows the modem", "T1\n2bGnsNm\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.cmport = 1;
             c.echo = 0;
             c.hs = 6;
             c.spflag = 1;
             c.retry = -1;
         },
         ""},
        {"bad port character", "T1\n5ebnsn\nm\n1 1\n", nullptr, badport, true},
        {"line 3 a number with text after it", "T1\n1ebnsn\n+3 hours east\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // The number ends at the first character that cannot belong to it, and the rest of
             // the line is ignored.
             c.utcdif = 3;
         },
         ""},
        {"line 3 -7", "T1\n1ebnsn\n-7\n1 1\n", [](ConfigRecord &c) { tel(c, "T1"); }, ""},
        {"line 3 m", "T1\n1ebnsn\nm\n1 1\n", [](ConfigRecord &c) { tel(c, "T1"); }, ""},
        {"line 3 0", "T1\n1ebnsn\n0\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.utcdif = 0;
         },
         ""},
        {"line 3 E", "T1\n1ebnsn\nEastern\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // Only the first letter counts, in either case: e is -5, c -6, m -7, p -8 and z 0.
             c.utcdif = -5;
         },
         ""},
        {"line 3 p", "T1\n1ebnsn\npacific\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.utcdif = -8;
         },
         ""},
        {"line 3 Z", "T1\n1ebnsn\nZ\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.utcdif = 0;
         },
         ""},
        {"line 3 + and a letter", "T1\n1ebnsn\n+x\n1 1\n", [](ConfigRecord &c) { tel(c, "T1"); },
         ""},
        {"line 3 - alone", "T1\n1ebnsn\n-\n0 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // A sign without digits is accepted and utcdif stays at -7. The changed flag shows
             // that reading went on at the right line.
             c.dsflag = 0;
         },
         ""},
        {"empty line 3", "T1\n1ebnsn\n\n1 1\n", nullptr,
         "\n " + syn + " -- syntax error in Line 3 -- utc dif.\n", true},
        {"line 3 a letter not in the table", "T1\n1ebnsn\nx\n1 1\n", nullptr,
         "\n " + syn + " -- syntax error in Line 3 -- utc dif.\n", true},
        {"end of file in line 3", "T1\n1ebnsn\n", nullptr,
         "\n " + syn + " -- syntax error in Line 3 -- utc dif.\n", true},
        {"end of file in the rest of line 3", "T1\n1ebnsn\n-7", nullptr, premeof, true},
        {"flags on two lines", "T1\n1ebnsn\nm\n  0\n\n 0\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // The first number is dsflag, the second atflag. Blanks and line ends before either
             // are skipped, so the two may stand on separate lines.
             c.dsflag = 0;
             c.atflag = 0;
         },
         ""},
        {"flags on one line, no line end", "T1\n1ebnsn\nm\n0 0",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.dsflag = 0;
             c.atflag = 0;
         },
         ""},
        {"a single flag number", "T1\n1ebnsn\nm\n0\n", nullptr,
         syn + " -- syntax error in AT flag or ds flag \n", true},
        {"a flag that is no number", "T1\n1ebnsn\nm\n1 y\n", nullptr,
         syn + " -- syntax error in AT flag or ds flag \n", true},
        {"no flags", "T1\n1ebnsn\nm\n", nullptr, premeof, true},
        {"a difference file to append to", "T1\n1ebnsan\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // Lower-case a asks for appending only, so a missing file is created without a
             // message.
             c.wrtdif = 1;
         },
         "", false, None, true},
        {"a difference file that cannot be opened", "T1\n1ebnsan\nm\n1 1\n",
         [](ConfigRecord &c) { tel(c, "T1"); }, nodifopen, false, Blocked},
        {"rate mode with a previous record", "T1\n1ebnsAn\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // Upper-case A asks for the rate as well, which needs an earlier record in the file.
             c.wrtdif = 2;
         },
         "", false, Records, true},
        {"rate mode without a difference file", "T1\n1ebnsAn\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // With no earlier record, rate mode drops from 2 to plain appending, 1, and the file
             // is still created.
             c.wrtdif = 1;
         },
         noprev, false, None, true},
        {"rate mode, no file can be opened", "T1\n1ebnsAn\nm\n1 1\n",
         [](ConfigRecord &c) { tel(c, "T1"); }, noprev + nodifopen, false, Blocked},
        {"difference file N", "T1\n1ebnsNn\nm\n1 1\n", [](ConfigRecord &c) { tel(c, "T1"); }, "",
         false, Records},
#ifndef KRONDALB
        {"port 3", "T1\n3ebnsn\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // cmport counts from 0, so port character 3 is stored as 2.
             c.cmport = 2;
         },
         ""},
        {"port 4", "T1\n4ebnsn\nm\n1 1\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.cmport = 3;
         },
         ""},
        {"port address", "T1\nhebnsn\nm\n1 1\n3f8\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // The letter h in place of a port number stores -1 and makes rdcfg read one more
             // line, the address in hexadecimal without a prefix.
             c.cmport = -1;
             c.portadr = 0x3f8;
         },
         ""},
        {"port address after text and blank lines", "T1\r\nHebnsn\r\nm\r\n0\r\n0 flags\r\n\r\n  2E8\r\n",
         [](ConfigRecord &c) {
             tel(c, "T1");
             c.cmport = -1;
             // The word after the second flag and the blank line are passed over before the
             // address is read, and its digits may be upper case.
             c.portadr = 0x2e8;
             c.dsflag = 0;
             c.atflag = 0;
         },
         ""},
        {"port address line missing", "T1\nhebnsn\nm\n1 1", nullptr,
         premeof + "\n while trying to read comport hardware address.", true},
        {"port address not hexadecimal", "T1\nhebnsn\nm\n1 1\nxyz\n", nullptr,
         "\n Syntax error reading comport hardware address.", true},
        {"port address after the end of the file", "T1\nhebnsn\nm\n1 1\n", nullptr,
         "\n Syntax error reading comport hardware address.", true},
#else
        {"port 3", "T1\n3ebnsn\nm\n1 1\n", nullptr, badport, true},
        {"port 4", "T1\n4ebnsn\nm\n1 1\n", nullptr, badport, true},
        {"port h", "T1\nhebnsn\nm\n1 1\n3f8\n", nullptr, badport, true},
        {"port H", "T1\nHebnsn\nm\n1 1\n3f8\n", nullptr, badport, true},
        {"port 0", "T1\n0ebnsn\nm\n1 1\n", nullptr, badport, true},
        // No address is read: the text after the flags is never looked at.
        {"no port address read", "T1\n2ebnsn\nm\n1 1",
         [](ConfigRecord &c) {
             tel(c, "T1");
             // The same ending without a line end is fatal in the other program when the port is
             // h, because an address must follow there.
             c.cmport = 1;
         },
         ""},
#endif
    };
    return t;
}

// What one run left behind. After an abort only res is meaningful, as the other members are filled
// in once rdcfg has returned.
struct Outcome {
    vpc::Result res;
    ConfigRecord seen{};
    bool difopen = false;
};

// Adds to the disk only what the case names, so a caller may put its own krondal.cfg there first
// and leave c.file null.
Outcome read(const Disk &disk, const Case &c)
{
    if (c.file) disk.put("krondal.cfg", c.file);
    if (c.dif == Records) disk.put("krondal.dif", oneRecord);
    // A directory under the file's name makes both reading and appending fail.
    if (c.dif == Blocked) fs::create_directory(disk.dir / "krondal.dif");
    vpc::Setup s;
    s.diskdir = disk.dir.string();
    vpc::Machine m(s);
    Outcome o;
    o.res = m.exec([&] {
        rdcfg();
        // Copied within the run, because every run starts again from the built-in record.
        o.seen = cfg;
        o.difopen = diffile != nullptr;
        // Closed only after difopen has been noted, and before the caller looks at the file on the
        // disk.
        if (diffile) fclose(diffile);
    });
    return o;
}

// Compares field by field, so that a failure names the field that is wrong.
void expectrecord(const ConfigRecord &got, const ConfigRecord &want)
{
    EXPECT_EQ(got.utcdif, want.utcdif);
    EXPECT_EQ(got.dsflag, want.dsflag);
    EXPECT_EQ(got.cmport, want.cmport);
    // Built with the full field size, so the bytes after the CR are compared too and not just the
    // text up to the first NUL.
    EXPECT_EQ(std::string(got.telnum, sizeof got.telnum),
              std::string(want.telnum, sizeof want.telnum));
    EXPECT_EQ(got.atflag, want.atflag);
    EXPECT_EQ(got.debug, want.debug);
    EXPECT_EQ(got.echo, want.echo);
    EXPECT_EQ(got.hs, want.hs);
    EXPECT_EQ(got.retry, want.retry);
    EXPECT_EQ(got.spflag, want.spflag);
    EXPECT_EQ(got.lpt1, want.lpt1);
    EXPECT_EQ(got.lpadr, want.lpadr);
#ifndef KRONDALB
    EXPECT_EQ(got.portadr, want.portadr);
#endif
    EXPECT_EQ(got.setclk, want.setclk);
    EXPECT_EQ(got.wrtdif, want.wrtdif);
}

// A NUL would end the text it stands in (a number dialled cut short): the
// file is refused, and the message says where the NUL stands.
TEST(Rdcfg, NulCharacterRefusesTheFile)
{
    using namespace std::string_literals;
    const struct {
        // A std::string keeps its length past a NUL. The literals are split after \0 because
        // digits that follow directly, as in "1234", would be taken into the octal escape.
        std::string file;
        const char *part;
    } cases[] = {
        {"T555\0"s "1234\n1ebnsn\nm\n1 1\n", "line 1"},
        {"T5551234\n1eb\0"s "snn\nm\n1 1\n", "line 2"},
        {"T5551234\n1ebnsn  ; a comment \0"s "\nm\n1 1\n", "line 2"},
        {"T5551234\n1ebnsn\n\0"s "-7\n1 1\n", "line 3"},
        {"T5551234\n1ebnsn\n-7\0"s "\n1 1\n", "line 3"},
#ifndef KRONDALB
        {"T5551234\nhebnsn\n-7\n1 1 \0"s "\n3f8\n", "the flags or the port address"},
#endif
    };
    for (const auto &e : cases) {
        SCOPED_TRACE(e.file);
        Disk disk;
        disk.put("krondal.cfg", e.file);
        // file stays null, so read leaves the krondal.cfg written above in place.
        Case c{"", nullptr, nullptr, ""};
        Outcome o = read(disk, c);
        EXPECT_EQ(o.res.out, syn + " -- NUL character in " + e.part + ". \n");
        EXPECT_TRUE(o.res.aborted);
        EXPECT_EQ(o.res.status, 3);
    }
}

TEST(Rdcfg, FileContentsAgainstRecordAndConsole)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        Disk disk;
        Outcome o = read(disk, c);
        EXPECT_EQ(o.res.out, c.out);
        if (c.fatal) {
            EXPECT_TRUE(o.res.aborted);
            EXPECT_EQ(o.res.status, 3);
            EXPECT_EQ(o.res.err, "Abnormal program termination\r\n");
            // Nothing more to compare: a refused file gives no usable record, and want may be null
            // here.
            continue;
        }
        EXPECT_FALSE(o.res.aborted);
        EXPECT_EQ(o.res.err, "");
        // Starting from the built-in record means that a field the row does not mention must have
        // kept its built-in value.
        ConfigRecord want = cfgbuiltin;
        c.want(want);
        expectrecord(o.seen, want);
        EXPECT_EQ(o.difopen, c.difopen);
        // Opening for appending creates the file; nothing else does, and
        // the records already there are left as they were.
        bool exists = fs::is_regular_file(disk.dir / "krondal.dif");
        // In the Blocked rows the name belongs to a directory, so is_regular_file is false, as is
        // difopen.
        EXPECT_EQ(exists, c.dif == Records || c.difopen);
        if (c.dif == Records) {
            EXPECT_EQ(disk.get("krondal.dif"), oneRecord);
        }
    }
}

// Every speed and redial character, in a file that is otherwise the same.
TEST(Rdcfg, SpeedAndRedialCharacters)
{
    // Pairs a speed letter with a redial character, so one file tests both; the two settings are
    // independent.
    struct Opt {
        char speed;
        int hs, spflag;
        char redial;
        int retry;
    };
    // An upper-case speed letter sets spflag, except H and L, which mean the same as h and l.
    // Redial characters other than m and r, in either case, give 0 without a warning.
    const Opt opts[] = {
        {'a', 0, 0, 'm', -1}, {'l', 0, 0, 'M', -1}, {'L', 0, 0, 'r', 3}, {'A', 0, 1, 'R', 6},
        {'b', 1, 0, 'x', 0},  {'h', 1, 0, ' ', 0},  {'H', 1, 0, 'n', 0}, {'B', 1, 1, '\n', 0},
        {'c', 2, 0, 'm', -1}, {'C', 2, 1, 'r', 3},  {'d', 3, 0, 'R', 6}, {'D', 3, 1, 'm', -1},
        {'e', 4, 0, 'r', 3},  {'E', 4, 1, 'R', 6},  {'f', 5, 0, 'm', -1}, {'F', 5, 1, 'r', 3},
        {'g', 6, 0, 'R', 6},  {'G', 6, 1, 'm', -1},
    };
    for (const Opt &o : opts) {
        std::string file = std::string("T1\n1e") + o.speed + "nsn" + o.redial;
        if (o.redial != '\n') file += " comment\n";
        file += "c\n1 1\n";
        SCOPED_TRACE(file);
        Disk disk;
        // Points into file, which has to stay unchanged until read has returned.
        Case c{"", file.c_str(), nullptr, ""};
        Outcome got = read(disk, c);
        EXPECT_EQ(got.res.out, "");
        EXPECT_EQ(got.seen.hs, o.hs);
        EXPECT_EQ(got.seen.spflag, o.spflag);
        EXPECT_EQ(got.seen.retry, o.retry);
        EXPECT_EQ(got.seen.utcdif, -6);
    }
}

}  // namespace
