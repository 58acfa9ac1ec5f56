// Formatting inside DOS: FMT.COM, built with the DOS programs' run-time,
// prints a table of the program's formats and scans the difference-file
// and configuration formats in DOSBox; the host's C library does the same
// from the same table, and the two outputs must agree byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/dos/fmttable.h"
#include "tests/support/dosbox.h"
#include "tests/support/played.h"

namespace {

namespace fs = std::filesystem;

std::string crlf(const std::string &s)
{
    std::string r;
    for (char c : s) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

// What the host's printf and scanf make of the table.
std::string hosts()
{
    FILE *out = tmpfile();
    FILE *records = tmpfile();
    fputs(fmtrecords, records);
    rewind(records);
    fmtprint(out);
    fmtscan(out, records);
    fclose(records);
    std::string s(size_t(ftell(out)), '\0');
    rewind(out);
    size_t got = fread(s.data(), 1, s.size(), out);
    s.resize(got);
    fclose(out);
    return s;
}

const char kTest[] = "DosFormat.PrintingAndScanningInsideDosAsOnTheHost";
[[maybe_unused]] const bool kPlayed = played::add(kTest, [](const fs::path &dir) -> std::string {
    if (!dosbox::unavailable({"FMT"}).empty()) return "";
    dosbox::Session s(dir);
    s.cycles = "max";
    s.install("FMT");
    // As DOS keeps a text file: CR LF line ends and a Ctrl-Z at the end.
    s.put("RECORDS.TXT", crlf(fmtrecords) + "\x1a");
    s.run("FMT.COM", "F");
    return s.start(std::chrono::seconds(60)) ? "" : "DOSBox did not end";
});

TEST(DosFormat, PrintingAndScanningInsideDosAsOnTheHost)
{
    std::string why = dosbox::unavailable({"FMT"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(played::problem(kTest), "");
    dosbox::Session s(played::folder(kTest), false);
    EXPECT_EQ(s.status("F"), 0);
    std::string expect = crlf(hosts());
    std::string got = s.out("F");
    EXPECT_EQ(got, expect);
    // The first line that differs, for the reader of a failure.
    if (got != expect) {
        size_t at = 0;
        while (at < got.size() && at < expect.size() && got[at] == expect[at]) at++;
        size_t line = got.rfind('\n', at);
        line = line == std::string::npos ? 0 : line + 1;
        ADD_FAILURE() << "DOS:  " << got.substr(line, got.find('\n', at) - line) << "\nhost: "
                      << expect.substr(line, expect.find('\n', at) - line);
    }
    if (!HasFailure()) fs::remove_all(s.dir());
}

}  // namespace
