// The DOS run-time's text streams over a stand-in for DOS's handle calls:
// CR LF and Ctrl-Z, appending over the Ctrl-Z, moving and telling places
// as the difference file's writer does, a full disk, the console.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>

#include "platform/dos/libc/doshandle.h"
#include "platform/dos/libc/stream.h"

// ---- DOS's handle calls over files in memory -----------------------------
namespace {

struct Handle {
    std::string name;  // empty: the console
    uint32_t pos = 0;
    bool reads = true, writes = true;
};

std::map<std::string, std::string> disk;
std::map<uint16_t, Handle> handles;
std::string console[3];  // what handles 0 (still to type), 1 and 2 hold
long diskroom = -1;      // bytes the disk may still grow by; -1: no end

std::string &bytes(Handle &h)
{
    return disk[h.name];
}

uint16_t newhandle(const std::string &name, uint8_t access)
{
    uint16_t h = 5;
    while (handles.count(h)) h++;
    handles[h] = Handle{name, 0, access != kWrite, access != kRead};
    return h;
}

}  // namespace

uint8_t hopen(const char *name, uint8_t access, uint16_t *ax)
{
    if (!disk.count(name)) {
        *ax = 2;  // file not found
        return 1;
    }
    *ax = newhandle(name, access);
    return 0;
}

uint8_t hcreate(const char *name, uint16_t *ax)
{
    disk[name].clear();
    *ax = newhandle(name, kReadWrite);
    return 0;
}

uint8_t hclose(uint16_t h)
{
    return handles.erase(h) ? 0 : 1;
}

uint8_t hread(uint16_t h, void *buf, uint16_t n, uint16_t *ax)
{
    if (h == 0) {
        // The console gives one typed line at a time.
        size_t line = console[0].find('\n');
        size_t take = std::min<size_t>(n, line == std::string::npos ? console[0].size() : line + 1);
        std::memcpy(buf, console[0].data(), take);
        console[0].erase(0, take);
        *ax = uint16_t(take);
        return 0;
    }
    if (!handles.count(h) || !handles[h].reads) return 1;
    Handle &f = handles[h];
    std::string &b = bytes(f);
    size_t take = f.pos < b.size() ? std::min<size_t>(n, b.size() - f.pos) : 0;
    std::memcpy(buf, b.data() + f.pos, take);
    f.pos += uint32_t(take);
    *ax = uint16_t(take);
    return 0;
}

uint8_t hwrite(uint16_t h, const void *buf, uint16_t n, uint16_t *ax)
{
    if (h == 1 || h == 2) {
        console[h].append(static_cast<const char *>(buf), n);
        *ax = n;
        return 0;
    }
    if (!handles.count(h) || !handles[h].writes) return 1;
    Handle &f = handles[h];
    std::string &b = bytes(f);
    if (n == 0) {  // DOS cuts the file here
        b.resize(f.pos);
        *ax = 0;
        return 0;
    }
    size_t put = n;
    if (diskroom >= 0) {
        size_t grow = f.pos + n > b.size() ? f.pos + n - b.size() : 0;
        if (grow > size_t(diskroom)) put -= grow - size_t(diskroom);
        diskroom -= long(std::min(grow, size_t(diskroom)));
    }
    if (b.size() < f.pos + put) b.resize(f.pos + put);
    std::memcpy(&b[f.pos], buf, put);
    f.pos += uint32_t(put);
    *ax = uint16_t(put);
    return 0;
}

uint8_t hseek(uint16_t h, uint8_t whence, int32_t off, uint32_t *pos)
{
    if (!handles.count(h)) return 1;
    Handle &f = handles[h];
    int64_t base = whence == 0 ? 0 : whence == 1 ? f.pos : int64_t(bytes(f).size());
    if (base + off < 0) return 1;
    f.pos = uint32_t(base + off);
    *pos = f.pos;
    return 0;
}

namespace {

struct DosrtStream : ::testing::Test {
    void SetUp() override
    {
        disk.clear();
        handles.clear();
        for (auto &c : console) c.clear();
        diskroom = -1;
    }
    void TearDown() override
    {
        // Every test closes what it opened: the run-time has few streams.
        EXPECT_TRUE(handles.empty());
    }
};

std::string readall(Stream *f)
{
    std::string s;
    int c;
    while ((c = rtgetc(f)) != -1) s += char(c);
    return s;
}

int put(Stream *f, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = rtvprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

TEST_F(DosrtStream, ReadingTurnsCrLfIntoLfAndEndsAtAFinalCtrlZ)
{
    struct {
        std::string raw, read;
    } cases[] = {
        // A Ctrl-Z amid the file is passed over; only the last byte ends it.
        {"A\r\nB\rC\r\n\r\r\n\x1aMORE\r\n", "A\nB\rC\n\r\nMORE\n"},
        {"A\x1a\x1a\r\x1a\nB\x1a", "A\r\nB"},
        {"no end of line", "no end of line"},
        {"ends in CR\r", "ends in CR\r"},
        {"\x1a", ""},
        {"", ""},
        // A CR LF across the end of the stream's buffer is still one LF.
        {std::string(255, 'x') + "\r\nend", std::string(255, 'x') + "\nend"},
        {std::string(511, 'y') + "\r\n\r\n", std::string(511, 'y') + "\n\n"},
    };
    for (auto &c : cases) {
        disk["in.txt"] = c.raw;
        Stream *f = rtopen("in.txt", "rt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readall(f), c.read);
        EXPECT_TRUE(f->flags & kEof);
        EXPECT_EQ(rtgetc(f), -1);  // the end stays the end
        EXPECT_EQ(rtclose(f), 0);
    }
}

TEST_F(DosrtStream, AfterCtrlZOnlyAMoveReadsAgain)
{
    disk["in.txt"] = "ab\x1a" "cd\x1a";
    Stream *f = rtopen("in.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readall(f), "abcd");
    EXPECT_EQ(rtungetc('d', f), 'd');
    EXPECT_EQ(rtgetc(f), 'd');
    EXPECT_EQ(rtgetc(f), -1);
    EXPECT_EQ(rtseek(f, 3, 0), 0);
    EXPECT_EQ(readall(f), "cd");
    rtclose(f);
}

TEST_F(DosrtStream, WritingTurnsLfIntoCrLfWhenTheStreamCloses)
{
    disk["out.txt"] = "old contents that go";
    Stream *f = rtopen("out.txt", "wt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(put(f, "X\nY %d\n\rZ", 42), 9);
    EXPECT_EQ(disk["out.txt"], "");  // still in the buffer
    EXPECT_EQ(rtclose(f), 0);
    EXPECT_EQ(disk["out.txt"], "X\r\nY 42\r\n\rZ");
    // More than a buffer's worth goes out whole, in order.
    f = rtopen("out.txt", "w");
    ASSERT_NE(f, nullptr);
    std::string lines;
    for (int i = 0; i < 100; i++) {
        put(f, "line %d\n", i);
        lines += "line " + std::to_string(i) + "\r\n";
    }
    rtflush();
    EXPECT_EQ(disk["out.txt"], lines);
    rtclose(f);
}

TEST_F(DosrtStream, AppendingStartsOnTheCtrlZThatEndsTheFile)
{
    struct {
        std::string before, after;
    } cases[] = {
        {"rec1\r\n\x1a", "rec1\r\nrec2\r\n"},
        {"rec1\r\n", "rec1\r\nrec2\r\n"},
        {"rec1\x1a\x1a", "rec1\x1arec2\r\n"},  // only the last one ends the file
    };
    for (auto &c : cases) {
        disk["krondal.dif"] = c.before;
        Stream *f = rtopen("krondal.dif", "at");
        ASSERT_NE(f, nullptr);
        rtseek(f, 0, 0);  // a move does not take appending from its end
        put(f, "rec2\n");
        EXPECT_EQ(rtclose(f), 0);
        EXPECT_EQ(disk["krondal.dif"], c.after);
    }
    // Appending to no file makes one; appending nothing leaves the Ctrl-Z.
    Stream *f = rtopen("new.dif", "a");
    ASSERT_NE(f, nullptr);
    rtclose(f);
    EXPECT_EQ(disk.count("new.dif"), 1u);
    disk["z.dif"] = "a\x1a";
    f = rtopen("z.dif", "a");
    rtclose(f);
    EXPECT_EQ(disk["z.dif"], "a\x1a");
}

// As the difference file's writer uses it: read the records, go to the
// end, tell it, and later blank a partial record out without buffering.
TEST_F(DosrtStream, ReadThenWriteAtTheEndAndBlankFromAPlace)
{
    disk["krondal.dif"] = "26-12-24 12:00:05    -0.35s    12.00s\r\n\x1a";
    Stream *f = rtopen("krondal.dif", "r+t");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rtgetc(f), '2');
    EXPECT_EQ(rttell(f), 1);
    EXPECT_EQ(rtungetc('2', f), '2');
    EXPECT_EQ(rttell(f), 0);
    EXPECT_EQ(readall(f), "26-12-24 12:00:05    -0.35s    12.00s\n");
    ASSERT_EQ(rtseek(f, 0, 2), 0);
    int32_t end = rttell(f);
    EXPECT_EQ(end, 39);  // before the Ctrl-Z
    put(f, "27-01-01 00:00:00\n");
    EXPECT_EQ(rttell(f), end + 19);
    EXPECT_EQ(rtclose(f), 0);
    EXPECT_EQ(disk["krondal.dif"], "26-12-24 12:00:05    -0.35s    12.00s\r\n27-01-01 00:00:00\r\n");

    f = rtopen("krondal.dif", "r+t");
    ASSERT_NE(f, nullptr);
    rtsetvbuf(f, nullptr, 2, 0);
    ASSERT_EQ(rtseek(f, end, 0), 0);
    for (int i = 0; i < 3; i++) {
        char blank = ' ';
        rtwrite(f, &blank, 1);
        rtdone(f);
    }
    EXPECT_EQ(disk["krondal.dif"].substr(39, 5), "   01");  // written as it goes
    rtclose(f);
}

TEST_F(DosrtStream, AFullDiskFailsTheFlushAndTheClose)
{
    diskroom = 10;
    Stream *f = rtopen("krondal.dif", "at");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(put(f, "26-12-24 12:00:05    -0.35s\n"), 0);  // buffered: no failure yet
    EXPECT_EQ(rtclose(f), -1);
    EXPECT_EQ(disk["krondal.dif"], "26-12-24 1");  // DOS wrote what fitted
}

TEST_F(DosrtStream, OpenModesAndTheRunOutOfStreams)
{
    disk["a.txt"] = "a";
    for (const char *bad : {"", "rb", "x", "r+b", "wx"}) EXPECT_EQ(rtopen("a.txt", bad), nullptr) << bad;
    EXPECT_EQ(rtopen("missing.txt", "r"), nullptr);
    EXPECT_EQ(rtopen("missing.txt", "r+t"), nullptr);

    Stream *r = rtopen("a.txt", "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(put(r, "no"), -1);  // a reading stream does not write
    EXPECT_TRUE(r->flags & kErr);
    Stream *w = rtopen("b.txt", "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rtgetc(w), -1);  // nor a writing one read
    Stream *more[2] = {rtopen("c.txt", "w"), rtopen("d.txt", "w")};
    ASSERT_NE(more[0], nullptr);
    ASSERT_NE(more[1], nullptr);
    EXPECT_EQ(rtopen("e.txt", "w"), nullptr);  // every stream is taken
    rtclose(more[1]);
    Stream *again = rtopen("e.txt", "w");
    EXPECT_NE(again, nullptr);
    for (Stream *f : {r, w, more[0], again}) rtclose(f);
}

TEST_F(DosrtStream, TheConsoleShowsEachMessageAsItIsPrinted)
{
    Stream *out = &rtcon[1];
    EXPECT_EQ(put(out, "\n Dial by hand? (y/n) "), 22);
    EXPECT_EQ(console[1], "\r\n Dial by hand? (y/n) ");
    console[0] = "y\r\nno\r\n";
    Stream *in = &rtcon[0];
    EXPECT_EQ(rtgetc(in), 'y');
    EXPECT_EQ(rtgetc(in), '\n');
    EXPECT_EQ(rtgetc(in), 'n');
    rtwrite(&rtcon[2], "Abnormal program termination\n", 29);
    rtdone(&rtcon[2]);
    EXPECT_EQ(console[2], "Abnormal program termination\r\n");
}

TEST_F(DosrtStream, ScanningAStreamGivesBackOnlyTheLastCharacter)
{
    disk["krondal.cfg"] = "1 \r\n0\r\nx";
    Stream *f = rtopen("krondal.cfg", "rt");
    ASSERT_NE(f, nullptr);
    int ds = 0, at = 0;
    auto scan = [&](const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        int n = rtvscanf(f, fmt, ap);
        va_end(ap);
        return n;
    };
    EXPECT_EQ(scan("%d \n%d", &ds, &at), 2);
    EXPECT_EQ(ds, 1);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(rtgetc(f), '\n');
    EXPECT_EQ(scan("%d", &ds), 0);
    EXPECT_EQ(rtgetc(f), 'x');
    EXPECT_EQ(scan("%d", &ds), -1);
    rtclose(f);
}

}  // namespace
