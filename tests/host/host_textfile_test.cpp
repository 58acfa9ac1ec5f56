// The host's DOS text streams on real files: CR LF, Ctrl-Z, appending,
// names without case, and failures that reach the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/config.h"
#include "tests/support/host_fixture.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class HostTextFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("host_textfile_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void put(const std::string &name, const std::string &raw)
    {
        std::ofstream(name, std::ios::binary) << raw;
    }
    static std::string raw(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string readall(FILE *f)
    {
        std::string text;
        for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
        return text;
    }

    fs::path dir_, old_;
};

TEST_F(HostTextFile, ReadingTurnsCrLfIntoLfAndStopsAtAFinalCtrlZ)
{
    const std::string longline(511, 'x');  // the CR ends one raw block, its LF starts the next
    struct Case {
        const char *what;
        std::string raw, text;
    } cases[] = {
        {"CR LF line ends", "a\r\nb\r\n", "a\nb\n"},
        {"a lone CR stays", "a\rb\r", "a\rb\r"},
        {"LF alone stays", "a\nb", "a\nb"},
        {"a final Ctrl-Z ends the file", std::string("a\r\n\x1A"), "a\n"},
        {"a Ctrl-Z amid the file is passed over", std::string("a\r\n\x1A" "more\r\n\x1A\x1A"), "a\nmore\n"},
        {"a Ctrl-Z across a block edge", longline + "\x1A\r\nz", longline + "\nz"},
        {"CR LF across a block edge", longline + "\r\nz", longline + "\nz"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        put("krondal.cfg", c.raw);
        FILE *f = dosopen("krondal.cfg", "rt");
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(readall(f), c.text) << c.what;
        EXPECT_NE(std::feof(f), 0) << c.what;
        EXPECT_EQ(std::fclose(f), 0) << c.what;
    }
}

TEST_F(HostTextFile, ScanfReadsADosConfiguration)
{
    put("krondal.cfg", "T5551234\r\n1ebnsnn\r\n-7\r\n1 \r\n1\r\n");
    FILE *f = dosopen("krondal.cfg", "r");
    ASSERT_NE(f, nullptr);
    char line1[32], line2[32];
    int utc = 0, ds = 0, at = 0;
    ASSERT_NE(std::fgets(line1, sizeof line1, f), nullptr);
    ASSERT_NE(std::fgets(line2, sizeof line2, f), nullptr);
    ASSERT_EQ(std::fscanf(f, "%d %d \n%d", &utc, &ds, &at), 3);
    EXPECT_STREQ(line1, "T5551234\n");
    EXPECT_STREQ(line2, "1ebnsnn\n");
    EXPECT_EQ(utc, -7);
    EXPECT_EQ(ds, 1);
    EXPECT_EQ(at, 1);
    std::fclose(f);
}

TEST_F(HostTextFile, WritingTurnsLfIntoCrLf)
{
    FILE *f = dosopen("krondal.dif", "wt");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(std::fprintf(f, "97-12-08 10:00:00 %8.3fs\n", 0.1), 0);
    EXPECT_EQ(std::fputs("two\n\nlines\r\n", f), 1);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(raw("krondal.dif"), "97-12-08 10:00:00    0.100s\r\ntwo\r\n\r\nlines\r\r\n");
}

TEST_F(HostTextFile, AppendingStartsOnATrailingCtrlZ)
{
    for (const char *mode : {"at", "a"}) {
        put("krondal.dif", "rec1\r\n\x1A");
        FILE *f = dosopen("krondal.dif", mode);
        ASSERT_NE(f, nullptr) << mode;
        EXPECT_EQ(std::fputs("rec2\n", f), 1);
        EXPECT_EQ(std::fclose(f), 0);
        EXPECT_EQ(raw("krondal.dif"), "rec1\r\nrec2\r\n") << mode;
    }
    std::remove("krondal.dif");
    FILE *f = dosopen("krondal.dif", "at");  // created when missing
    ASSERT_NE(f, nullptr);
    std::fputs("first\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(raw("krondal.dif"), "first\r\n");
}

// The difference file in the rate mode: read to the end, then the new
// record goes at the end, before a Ctrl-Z that ends the file.
TEST_F(HostTextFile, UpdateReadsThenAppendsAtTheEnd)
{
    put("krondal.dif", "97-12-08 10:00:00    0.100s     0.00\r\n\x1A");
    FILE *f = dosopen("krondal.dif", "r+t");
    ASSERT_NE(f, nullptr);
    int yr = 0;
    float dif = 0;
    char unit = 0;
    ASSERT_EQ(std::fscanf(f, " %2d-%*d-%*d %*d:%*d:%*d%9f%c", &yr, &dif, &unit), 3);
    EXPECT_EQ(yr, 97);
    EXPECT_FLOAT_EQ(dif, 0.1f);
    EXPECT_EQ(unit, 's');
    readall(f);
    ASSERT_EQ(std::fseek(f, 0L, SEEK_END), 0);
    EXPECT_EQ(std::fputs("97-12-09 10:00:00    0.200s\n", f), 1);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(raw("krondal.dif"), "97-12-08 10:00:00    0.100s     0.00\r\n97-12-09 10:00:00    0.200s\r\n");
}

TEST_F(HostTextFile, NamesMatchWithoutCase)
{
    put("KRONDAL.CFG", "x\r\n");
    FILE *f = dosopen("krondal.cfg", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readall(f), "x\n");
    std::fclose(f);
    f = dosopen("Krondal.Cfg", "at");  // the file that is there, not a second one
    ASSERT_NE(f, nullptr);
    std::fputs("y\n", f);
    std::fclose(f);
    EXPECT_EQ(raw("KRONDAL.CFG"), "x\r\ny\r\n");
    EXPECT_FALSE(fs::exists("Krondal.Cfg") && !fs::equivalent("Krondal.Cfg", "KRONDAL.CFG"));
}

TEST_F(HostTextFile, OpeningFailsForMissingFilesAndOtherModes)
{
    EXPECT_EQ(dosopen("missing.cfg", "rt"), nullptr);
    EXPECT_EQ(dosopen("missing.dif", "r+t"), nullptr);
    put("krondal.cfg", "x");
    EXPECT_EQ(dosopen("krondal.cfg", "rb"), nullptr);
    EXPECT_EQ(dosopen("krondal.cfg", "x"), nullptr);
    EXPECT_FALSE(fs::exists("missing.dif"));
}

// A disk that takes nothing: the program's write or its close fails, and
// says so.
TEST_F(HostTextFile, WriteFailuresReachTheProgram)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", "krondal.dif");
    // The record held in the stream's buffer fails when the close writes it.
    FILE *f = dosopen("krondal.dif", "at");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputs("97-12-08 10:00:00    0.100s\n", f), 1);
    EXPECT_EQ(std::fclose(f), EOF);
    // A flush fails as such, and leaves the stream's error flag set.
    f = dosopen("krondal.dif", "wt");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "x\n");
    EXPECT_EQ(std::fflush(f), EOF);
    EXPECT_NE(std::ferror(f), 0);
    std::fclose(f);
}

// Only a krondal.cfg that is not there gives the built-in settings; one
// that is there and cannot be read ends the program (it would dial the
// built-in number), and a FIFO does not block it.
TEST_F(HostTextFile, ConfigurationThatCannotBeReadEndsTheProgram)
{
    auto rdcfgrun = [this] {
        return unprivileged(dir_ / "child.out", [] {
            rdcfg();
            std::fflush(nullptr);
            return 0;
        });
    };
    auto [status, out] = rdcfgrun();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "\n can't open file krondal.cfg, use default configuration.");

    const char *const kinds[] = {"unreadable", "FIFO", "directory"};
    for (const char *kind : kinds) {
        fs::remove_all("krondal.cfg");
        if (kind[0] == 'u') {
            put("krondal.cfg", "T5551234\n");
            fs::permissions("krondal.cfg", fs::perms::owner_write);
        } else if (kind[0] == 'F') {
            ASSERT_EQ(::mkfifo("krondal.cfg", 0666), 0);
        } else {
            fs::create_directory("krondal.cfg");
        }
        auto [st, text] = rdcfgrun();
        EXPECT_EQ(st, 3) << kind;
        EXPECT_EQ(text, "\n can't read file krondal.cfg: access denied.Abnormal program termination\r\n") << kind;
    }
}

}  // namespace
