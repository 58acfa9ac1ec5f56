// The DOS run-time's IEEE 754 arithmetic (softfp.h) against the host's SSE
// instructions, bit for bit: every pair of the edge values of
// tests/dos/fptable.h (signed zeros, subnormals, the largest values,
// infinities, NaNs with payloads, values whose sum, product or quotient
// lies halfway between two), then random operands, for every operation and
// conversion of both widths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "tests/dos/fptable.h"
#include "tests/support/hostfp.h"

namespace {

using hostfp::Op;

// The first mismatches, for the failure message; the count of them all.
struct Misses {
    int n = 0;
    std::string first;
    void add(const std::string &what)
    {
        if (n++ < 8) first += what + "\n";
    }
};

std::string hex(uint64_t v, bool single)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, single ? "%08llx" : "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

void checkop(Op op, uint64_t a, uint64_t b, bool single, Misses *m)
{
    uint64_t want = hostfp::arith(op, a, b, single), got = hostfp::ours(op, a, b, single);
    if (got != want)
        m->add(hex(a, single) + " " + hostfp::opname(op) + " " + hex(b, single) + ": " + hex(got, single) +
               ", host " + hex(want, single));
    int cw = hostfp::compare(a, b, single), cg = fpcmp(a, b, single ? &fpsingle : &fpdouble);
    if (op == hostfp::ADD && cg != cw)
        m->add("compare " + hex(a, single) + " " + hex(b, single) + ": " + std::to_string(cg) + ", host " +
               std::to_string(cw));
}

void checkone(uint64_t a, bool single, Misses *m)
{
    const Fpfmt *f = single ? &fpsingle : &fpdouble;
    uint64_t want = hostfp::convert(a, single), got = fpconv(a, f, single ? &fpdouble : &fpsingle);
    if (got != want) m->add("convert " + hex(a, single) + ": " + hex(got, !single) + ", host " + hex(want, !single));
    int32_t wi = hostfp::toint(a, single), gi = fptoi(a, f);
    if (gi != wi) m->add("to int " + hex(a, single) + ": " + std::to_string(gi) + ", host " + std::to_string(wi));
    uint32_t wu = hostfp::touint(a, single), gu = fptou(a, f);
    if (gu != wu) m->add("to unsigned " + hex(a, single) + ": " + std::to_string(gu) + ", host " + std::to_string(wu));
}

void checkint(uint32_t u, Misses *m)
{
    for (bool single : {true, false}) {
        const Fpfmt *f = single ? &fpsingle : &fpdouble;
        int32_t i = static_cast<int32_t>(u);
        if (fpfromi(i, f) != hostfp::fromint(i, single))
            m->add("from int " + std::to_string(i) + ": " + hex(fpfromi(i, f), single));
        if (fpfromu(u, f) != hostfp::fromuint(u, single))
            m->add("from unsigned " + std::to_string(u) + ": " + hex(fpfromu(u, f), single));
    }
}

class DosrtSoftfp : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!hostfp::kHave) GTEST_SKIP() << "the host arithmetic is taken from x86-64 SSE instructions";
    }
};

TEST_P(DosrtSoftfp, EveryPairOfEdgeValuesInEveryOperation)
{
    bool single = GetParam();
    Misses m;
    for (int i = 0; i < fpcount(single); i++) {
        uint64_t a = fpvalue(i, single);
        checkone(a, single, &m);
        for (int j = 0; j < fpcount(single); j++)
            for (Op op : {hostfp::ADD, hostfp::SUB, hostfp::MUL, hostfp::DIV})
                checkop(op, a, fpvalue(j, single), single, &m);
    }
    EXPECT_EQ(m.n, 0) << m.first;
}

TEST_P(DosrtSoftfp, RandomOperandsNearAndFarInExponent)
{
    bool single = GetParam();
    std::mt19937_64 rng(20);
    Misses m;
    int mbits = single ? 23 : 52;
    uint64_t all = single ? 0xFFFFFFFFu : ~0ull;
    for (int i = 0; i < 200000; i++) {
        uint64_t a = rng() & all, b = rng() & all;
        if (i % 2) {
            // b within a few binades of a: sums that cancel, ties in rounding.
            uint64_t shift = (rng() % 8) << mbits;
            b = (a & ~((1ull << mbits) - 1)) - shift + (rng() & ((1ull << mbits) - 1));
            b = (b & all) | (rng() & 1 ? 0 : (single ? 0x80000000u : 1ull << 63));
            if (i % 4 == 1) b &= ~((1ull << (mbits / 2)) - 1);  // few bits: exact or halfway results
        }
        checkone(a, single, &m);
        for (Op op : {hostfp::ADD, hostfp::SUB, hostfp::MUL, hostfp::DIV}) checkop(op, a, b, single, &m);
    }
    EXPECT_EQ(m.n, 0) << m.first;
}

INSTANTIATE_TEST_SUITE_P(Widths, DosrtSoftfp, ::testing::Values(true, false),
                         [](const auto &p) { return p.param ? "Single" : "Double"; });

TEST(DosrtSoftfpInt, IntegersToBothWidths)
{
    Misses m;
    for (uint32_t u : fpints) checkint(u, &m);
    std::mt19937 rng(20);
    for (int i = 0; i < 100000; i++) checkint(rng() >> (rng() % 32), &m);
    EXPECT_EQ(m.n, 0) << m.first;
}

}  // namespace
