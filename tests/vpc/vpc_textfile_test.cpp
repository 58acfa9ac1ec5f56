// The virtual PC's files: DOS text-mode streams over the files of the
// program's directory, and a disk that fills up. Each case runs on a host
// directory and on the disk in memory, which must not differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/vpc/disk.h"
#include "platform/vpc/machine.h"

namespace {

namespace fs = std::filesystem;

// The parameter: the files on the disk in memory rather than in a directory.
struct VpcTextfile : ::testing::TestWithParam<bool> {
    fs::path dir;
    vpc::Disk memory;
    vpc::Setup setup;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vpc_textfile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setup.diskdir = dir.string();
        if (GetParam()) setup.disk = &memory;
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string &name, const std::string &bytes)
    {
        if (GetParam()) memory.put(name, bytes);
        else std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string raw(const std::string &name)
    {
        if (GetParam()) return memory.get(name);
        std::ifstream f(dir / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

std::string readall(FILE *f)
{
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s += static_cast<char>(c);
    return s;
}

TEST_P(VpcTextfile, ReadingTurnsCrLfIntoLfAndStopsAtAFinalCtrlZ)
{
    // A Ctrl-Z amid the file is passed over; the last byte ends it.
    put("in.txt", "A\r\nB\rC\r\n\x1a\r\r\n\x1aMORE\r\n\x1a");
    vpc::Machine m(setup);
    m.exec([&] {
        FILE *f = dosopen("in.txt", "rt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readall(f), "A\nB\rC\n\r\nMORE\n");
        EXPECT_NE(feof(f), 0);
        EXPECT_EQ(fclose(f), 0);
        // A CR LF split across the stream's buffer reads as one LF.
        put("long.txt", std::string(511, 'x') + "\r\nend");
        f = dosopen("long.txt", "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readall(f), std::string(511, 'x') + "\nend");
        fclose(f);
    });
}

TEST_P(VpcTextfile, WritingTurnsLfIntoCrLf)
{
    vpc::Machine m(setup);
    m.exec([&] {
        FILE *f = dosopen("out.txt", "wt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(fprintf(f, "X\nY %d\n\rZ", 42), 9);
        EXPECT_EQ(fclose(f), 0);
    });
    EXPECT_EQ(raw("out.txt"), "X\r\nY 42\r\n\rZ");
}

TEST_P(VpcTextfile, OpenModes)
{
    put("old.txt", "keep\r\n");
    vpc::Machine m(setup);
    m.exec([&] {
        EXPECT_EQ(dosopen("none.txt", "rt"), nullptr);
        EXPECT_EQ(dosopen("none.txt", "r+t"), nullptr);
        EXPECT_EQ(dosopen("old.txt", "rb"), nullptr);  // text streams only
        FILE *f = dosopen("new.txt", "at");             // appending creates
        ASSERT_NE(f, nullptr);
        fputs("n\n", f);
        fclose(f);
        f = dosopen("OLD.TXT", "r");  // DOS names ignore case
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readall(f), "keep\n");
        fclose(f);
        f = dosopen("old.txt", "w");  // writing starts the file afresh
        ASSERT_NE(f, nullptr);
        fputs("w\n", f);
        fclose(f);
    });
    EXPECT_EQ(raw("new.txt"), "n\r\n");
    EXPECT_EQ(raw("old.txt"), "w\r\n");
}

TEST_P(VpcTextfile, AppendingAndSeekingToTheEndStartOnATrailingCtrlZ)
{
    put("a.dif", "one\r\n\x1a");
    put("b.dif", "one\r\n\x1a");
    put("c.dif", "one\r\n");
    vpc::Machine m(setup);
    m.exec([&] {
        FILE *f = dosopen("a.dif", "at");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ftell(f), 5);
        fputs("two\n", f);
        fclose(f);
        // Read the last record, then seek to the end and write.
        f = dosopen("b.dif", "r+t");
        ASSERT_NE(f, nullptr);
        char line[16];
        ASSERT_NE(fgets(line, sizeof line, f), nullptr);
        EXPECT_STREQ(line, "one\n");
        ASSERT_EQ(fseek(f, 0L, SEEK_END), 0);
        EXPECT_EQ(ftell(f), 5);
        fputs("two\n", f);
        fclose(f);
        f = dosopen("c.dif", "at");
        fputs("two\n", f);
        fclose(f);
        f = dosopen("a.dif", "rt");
        EXPECT_EQ(readall(f), "one\ntwo\n");
        fclose(f);
    });
    EXPECT_EQ(raw("a.dif"), "one\r\ntwo\r\n");
    EXPECT_EQ(raw("b.dif"), "one\r\ntwo\r\n");
    EXPECT_EQ(raw("c.dif"), "one\r\ntwo\r\n");
}

TEST_P(VpcTextfile, TwoStreamsShareTheFileAndAWritePastTheEndFillsTheGapWithZeros)
{
    put("s.txt", "ab");
    vpc::Machine m(setup);
    m.exec([&] {
        FILE *w = dosopen("s.txt", "r+t");
        FILE *r = dosopen("S.TXT", "rt");
        ASSERT_NE(w, nullptr);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(fseek(w, 3L, SEEK_END), 0);
        fputs("z\n", w);
        EXPECT_EQ(fflush(w), 0);
        EXPECT_EQ(readall(r), std::string("ab\0\0\0z\n", 7));
        fclose(r);
        fclose(w);
    });
    EXPECT_EQ(raw("s.txt"), std::string("ab\0\0\0z\r\n", 8));
}

TEST_P(VpcTextfile, AFullDiskFailsTheWriteAfterWhatFitsAndLeavesTheRest)
{
    put("log.dif", "old record\r\n");
    setup.diskfree = 4;
    vpc::Machine m(setup);
    m.exec([&] {
        FILE *f = dosopen("log.dif", "at");
        ASSERT_NE(f, nullptr);
        EXPECT_GT(fprintf(f, "new record\n"), 0);  // into the buffer
        EXPECT_EQ(fclose(f), EOF);                 // the flush does not fit
        // A write larger than the buffer fails in fprintf itself.
        m.setdiskfree(0);
        f = dosopen("big.txt", "wt");
        ASSERT_NE(f, nullptr);
        EXPECT_LT(fprintf(f, "%s\n", std::string(2000, 'b').c_str()), 0);
        EXPECT_NE(ferror(f), 0);
        fclose(f);
        // Room again: writes go through.
        m.setdiskfree(-1);
        f = dosopen("log.dif", "at");
        fputs("more\n", f);
        EXPECT_EQ(fclose(f), 0);
    });
    EXPECT_EQ(raw("log.dif"), "old record\r\nnew more\r\n");
    EXPECT_EQ(raw("big.txt"), "");
    EXPECT_EQ(m.setup().diskfree, -1);
}

TEST_P(VpcTextfile, StreamsLeftOpenAreClosedAtTheEndOfTheRun)
{
    vpc::Machine m(setup);
    vpc::Result r = m.exec([&] {
        FILE *f = dosopen("left.txt", "wt");
        ASSERT_NE(f, nullptr);
        fputs("unflushed\n", f);
        pcexit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(raw("left.txt"), "unflushed\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, VpcTextfile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p) { return p.param ? "InMemory" : "InADirectory"; });

}  // namespace
