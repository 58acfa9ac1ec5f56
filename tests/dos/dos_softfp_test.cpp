// Floating point inside DOS: FLT.COM works through the edge values of
// tests/dos/fptable.h with the DOS build's float and double, which g++
// turns into calls of the run-time's routines (no coprocessor), and must
// print what the host's SSE instructions make of the same table, line for
// line: the routines' results, and the calls' conventions (the operands'
// order, NaNs in comparisons, integers out of range).
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/dos/fptable.h"
#include "tests/support/dosbox.h"
#include "tests/support/played.h"
#include "tests/support/hostfp.h"

namespace {

namespace fs = std::filesystem;

uint64_t arith(int op, uint64_t a, uint64_t b, int single)
{
    return hostfp::arith(static_cast<hostfp::Op>(op), a, b, single);
}

int compare(uint64_t a, uint64_t b, int single)
{
    double x = single ? hostfp::f32(a) : hostfp::f64(a), y = single ? hostfp::f32(b) : hostfp::f64(b);
    return (x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (x == y) << 4 | (x != y) << 5;
}

uint64_t convert(uint64_t a, int single) { return hostfp::convert(a, single); }
uint32_t toint(uint64_t a, int single) { return static_cast<uint32_t>(hostfp::toint(a, single)); }
uint32_t touint(uint64_t a, int single) { return hostfp::touint(a, single); }
uint64_t fromint(uint32_t i, int single) { return hostfp::fromint(static_cast<int32_t>(i), single); }
uint64_t fromuint(uint32_t u, int single) { return hostfp::fromuint(u, single); }

// The host's lines, with DOS text mode's line ends.
std::string hosts()
{
    const FpOps ops = {arith, compare, convert, toint, touint, fromint, fromuint};
    FILE *out = tmpfile();
    fptable(out, &ops);
    std::string s(static_cast<size_t>(ftell(out)), '\0');
    rewind(out);
    s.resize(fread(s.data(), 1, s.size(), out));
    fclose(out);
    std::string r;
    for (char c : s) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

const char kTest[] = "DosSoftfp.EdgeValuesInsideDosAsOnTheHost";
[[maybe_unused]] const bool kPlayed = played::add(kTest, [](const fs::path &dir) -> std::string {
    if (!hostfp::kHave || !dosbox::unavailable({"FLT"}).empty()) return "";
    dosbox::Session s(dir);
    s.cycles = "max";
    s.install("FLT");
    s.run("FLT.COM", "F");
    return s.start(std::chrono::seconds(120)) ? "" : "DOSBox did not end";
});

TEST(DosSoftfp, EdgeValuesInsideDosAsOnTheHost)
{
    if (!hostfp::kHave) GTEST_SKIP() << "the host arithmetic is taken from x86-64 SSE instructions";
    std::string why = dosbox::unavailable({"FLT"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(played::problem(kTest), "");
    dosbox::Session s(played::folder(kTest), false);
    EXPECT_EQ(s.status("F"), 0);
    std::istringstream got(s.out("F")), want(hosts());
    std::string g, w;
    int line = 0, differ = 0;
    while (std::getline(want, w)) {
        line++;
        if (!std::getline(got, g)) g = "(no line)";
        if (g != w && differ++ < 8) ADD_FAILURE() << "line " << line << ": DOS " << g << "\n        host " << w;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_FALSE(std::getline(got, g)) << "DOS printed more: " << g;
    if (!HasFailure()) fs::remove_all(s.dir());
}

}  // namespace
