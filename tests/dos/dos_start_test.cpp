// The start-up of a DOS program in DOSBox: the command tail as argc and
// argv, zeroed data that is zero on memory a program before left dirty,
// and the exit status main returns, as DOS hands it to the batch; and the
// refusal of a processor older than the 386, played by test builds whose
// FLAGS test sees an 8086 or a 286.
#include <gtest/gtest.h>

#include "tests/support/dosbox.h"
#include "tests/support/played.h"

namespace {

namespace fs = std::filesystem;

const char kArgs[] = "DosStart.ArgumentsZeroedDataAndExitStatus";
[[maybe_unused]] const bool kArgsPlayed = played::add(kArgs, [](const fs::path &dir) -> std::string {
    if (!dosbox::unavailable({"ARGS"}).empty()) return "";
    dosbox::Session s(dir);
    s.cycles = "max";
    s.install("ARGS");
    s.run("ARGS.COM dirty", "D");
    s.run("ARGS.COM 200  two\tthree -d", "A");
    s.run("ARGS.COM", "B");
    return s.start(std::chrono::seconds(60)) ? "" : "DOSBox did not end";
});

TEST(DosStart, ArgumentsZeroedDataAndExitStatus)
{
    std::string why = dosbox::unavailable({"ARGS"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(played::problem(kArgs), "");
    dosbox::Session s(played::folder(kArgs), false);
    EXPECT_EQ(s.status("D"), 0);
    EXPECT_EQ(s.out("A"), "[200]\r\n[two]\r\n[three]\r\n[-d]\r\nzeroed\r\n");
    EXPECT_EQ(s.status("A"), 200);
    EXPECT_EQ(s.out("B"), "zeroed\r\n");
    EXPECT_EQ(s.status("B"), 0);
    if (!HasFailure()) fs::remove_all(s.dir());
}

const char kCpu[] = "DosStart.An8086OrA286IsToldAndRefused";
[[maybe_unused]] const bool kCpuPlayed = played::add(kCpu, [](const fs::path &dir) -> std::string {
    if (!dosbox::unavailable({"ARGS86", "ARGS286"}).empty()) return "";
    dosbox::Session s(dir);
    s.cycles = "max";
    s.install("ARGS86");
    s.install("ARGS286");
    s.run("ARGS86.COM 7", "E");
    s.run("ARGS286.COM 7", "A");
    return s.start(std::chrono::seconds(60)) ? "" : "DOSBox did not end";
});

TEST(DosStart, An8086OrA286IsToldAndRefused)
{
    std::string why = dosbox::unavailable({"ARGS86", "ARGS286"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(played::problem(kCpu), "");
    dosbox::Session s(played::folder(kCpu), false);
    for (const char *tag : {"E", "A"}) {
        EXPECT_EQ(s.out(tag), "This program needs a 386 or later.\r\n") << tag;
        EXPECT_EQ(s.status(tag), 3) << tag;
    }
    if (!HasFailure()) fs::remove_all(s.dir());
}

}  // namespace
