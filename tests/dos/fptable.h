// The table of IEEE 754 edge values that FLT.COM works through inside DOS,
// with the DOS build's float and double (the run-time's routines that g++
// calls), and the host test works through with the host's instructions:
// every pair of values in every operation and comparison, each value's
// conversions, and a list of integers to both widths. Each row is told as
// a hash of its results, so the two outputs are short and must agree.
// Plain C, so the DOS program and the host test build the same code.
#ifndef KRONDAL_TESTS_FPTABLE_H
#define KRONDAL_TESTS_FPTABLE_H

#include <stdint.h>
#include <stdio.h>

// Signed zeros, subnormals, the smallest and largest normals, values one
// unit apart, values whose sums and products fall halfway between two,
// integer limits, infinities and NaNs (quiet and signalling, with
// payloads). Each comes with its negative too.
static const uint32_t fpsingles[] = {
    0x00000000, 0x00000001, 0x00000002, 0x00000003, 0x007FFFFF, 0x00800000, 0x00800001, 0x00FFFFFF, 0x01000000,
    0x33800000, 0x33800001, 0x34000000, 0x3EAAAAAB, 0x3F000000, 0x3F7FFFFF, 0x3F800000, 0x3F800001, 0x3F800002,
    0x3FC00000, 0x40000000, 0x40400000, 0x3DCCCCCD, 0x4B800000, 0x4B800001, 0x4F000000, 0x4F7FFFFF, 0x4F800000,
    0x5F000000, 0x7E800000, 0x7F000000, 0x7F7FFFFE, 0x7F7FFFFF, 0x7F800000, 0x7FC00000, 0x7FC12345, 0x7F812345,
    0x7F800001};
static const uint64_t fpdoubles[] = {
    0x0000000000000000, 0x0000000000000001, 0x0000000000000002, 0x0000000000000003, 0x000FFFFFFFFFFFFF,
    0x0010000000000000, 0x0010000000000001, 0x001FFFFFFFFFFFFF, 0x0020000000000000, 0x3CA0000000000000,
    0x3CA0000000000001, 0x3CB0000000000000, 0x3FD5555555555555, 0x3FE0000000000000, 0x3FEFFFFFFFFFFFFF,
    0x3FF0000000000000, 0x3FF0000000000001, 0x3FF0000000000002, 0x3FF8000000000000, 0x4000000000000000,
    0x4008000000000000, 0x3FB999999999999A, 0x4340000000000000, 0x4340000000000001, 0x41E0000000000000,
    0x41DFFFFFFFC00000, 0x41EFFFFFFFE00000, 0x41F0000000000000, 0xC1E0000000200000, 0x36A0000000000000,
    0x36A0000000000001, 0x3690000000000000, 0x380FFFFFF0000000, 0x47EFFFFFF0000000, 0x47EFFFFFEFFFFFFF,
    0x7FD0000000000000, 0x7FE0000000000000, 0x7FEFFFFFFFFFFFFE, 0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000,
    0x7FF8000000000000, 0x7FF8123456789ABC, 0x7FF0123456789ABC, 0x7FF0000000000001, 0x7FF00000FFFFFFFF};
// Integer limits, and integers a float holds only rounded (ties among them).
static const uint32_t fpints[] = {0u, 1u, 2u, 3u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                  16777216u, 16777217u, 16777218u, 16777219u, 33554435u, 0x7FFFFFC0u,
                                  0x7FFFFF40u, 0x7FFFFFBFu, 0xFFFFFF80u, 0xFFFFFE80u, 1000000u};

// How the side running the table computes: width `single` (1 float, its
// bits in the low 32; 0 double).
struct FpOps {
    uint64_t (*arith)(int op, uint64_t a, uint64_t b, int single);  // op 0 + 1 - 2 * 3 /
    int (*compare)(uint64_t a, uint64_t b, int single);  // bits: < <= > >= == !=
    uint64_t (*convert)(uint64_t a, int single);         // to the other width
    uint32_t (*toint)(uint64_t a, int single);           // (int32_t)
    uint32_t (*touint)(uint64_t a, int single);          // (uint32_t)
    uint64_t (*fromint)(uint32_t i, int single);         // from (int32_t)i
    uint64_t (*fromuint)(uint32_t u, int single);
};

static inline int fpcount(int single)
{
    return 2 * (int)(single ? sizeof fpsingles / sizeof *fpsingles : sizeof fpdoubles / sizeof *fpdoubles);
}

static inline uint64_t fpvalue(int i, int single)
{
    int n = fpcount(single) / 2;
    if (single) return i < n ? fpsingles[i] : fpsingles[i - n] | 0x80000000u;
    return i < n ? fpdoubles[i] : fpdoubles[i - n] | (uint64_t)1 << 63;
}

static inline uint32_t fphash(uint32_t h, uint64_t v)
{
    h = (h ^ (uint32_t)v) * 16777619u;
    return (h ^ (uint32_t)(v >> 32)) * 16777619u;
}

// One line a value: its bits, its conversions, and the hash of its
// operations and comparisons with every value; then one line of integers.
static inline void fptable(FILE *out, const FpOps *ops)
{
    for (int single = 1; single >= 0; single--)
        for (int i = 0; i < fpcount(single); i++) {
            uint64_t a = fpvalue(i, single);
            uint32_t h = 2166136261u;
            for (int j = 0; j < fpcount(single); j++) {
                uint64_t b = fpvalue(j, single);
                for (int op = 0; op < 4; op++) h = fphash(h, ops->arith(op, a, b, single));
                h = fphash(h, (uint64_t)ops->compare(a, b, single));
            }
            uint64_t c = ops->convert(a, single);
            fprintf(out, "%08x%08x %08x%08x %08x %08x %08x\n", (uint32_t)(a >> 32), (uint32_t)a,
                    (uint32_t)(c >> 32), (uint32_t)c, ops->toint(a, single), ops->touint(a, single), h);
        }
    uint32_t h = 2166136261u;
    for (unsigned k = 0; k < sizeof fpints / sizeof *fpints; k++)
        for (int single = 0; single < 2; single++)
            h = fphash(fphash(h, ops->fromint(fpints[k], single)), ops->fromuint(fpints[k], single));
    fprintf(out, "integers %08x\n", h);
}

#endif
