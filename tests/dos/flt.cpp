// FLT.COM: works through the table of tests/dos/fptable.h with this
// build's float and double, so with the routines g++ calls for them.
#include <string.h>

#include "tests/dos/fptable.h"

// The table carries both widths in 64 bits; copying four bytes takes the low half, as x86 is
// little-endian, so 0x3F800000 gives 1.0f.
static float sv(uint64_t b) { float v; memcpy(&v, &b, 4); return v; }
static double dv(uint64_t b) { double v; memcpy(&v, &b, 8); return v; }
// Widening from uint32_t leaves the upper half zero, which matters because fphash mixes in both
// halves.
static uint64_t sb(float v) { uint32_t b; memcpy(&b, &v, 4); return b; }
static uint64_t db(double v) { uint64_t b; memcpy(&b, &v, 8); return b; }

static uint64_t arith(int op, uint64_t a, uint64_t b, int single)
{
    if (single) {
        float x = sv(a), y = sv(b);
        return sb(op == 0 ? x + y : op == 1 ? x - y : op == 2 ? x * y : x / y);
    }
    double x = dv(a), y = dv(b);
    return db(op == 0 ? x + y : op == 1 ? x - y : op == 2 ? x * y : x / y);
}

// One bit per operator: 1 against 2 gives 1 + 2 + 32 = 35, and a NaN on either side gives 32, !=
// alone.
#define COMPARE(x, y) ((x < y) | (x <= y) << 1 | (x > y) << 2 | (x >= y) << 3 | (x == y) << 4 | (x != y) << 5)

static int compare(uint64_t a, uint64_t b, int single)
{
    if (single) return COMPARE(sv(a), sv(b));
    return COMPARE(dv(a), dv(b));
}

static uint64_t convert(uint64_t a, int single) { return single ? db((double)sv(a)) : sb((float)dv(a)); }
static uint32_t toint(uint64_t a, int single) { return (uint32_t)(single ? (int32_t)sv(a) : (int32_t)dv(a)); }
static uint32_t touint(uint64_t a, int single) { return single ? (uint32_t)sv(a) : (uint32_t)dv(a); }
// 0xFFFFFFFF is taken as -1 here, but as 4294967295 in fromuint.
static uint64_t fromint(uint32_t i, int single) { return single ? sb((float)(int32_t)i) : db((double)(int32_t)i); }
static uint64_t fromuint(uint32_t u, int single) { return single ? sb((float)u) : db((double)u); }

int main(int, char **)
{
    // Filled by position, in FpOps order: toint and touint share a type, so swapping them would
    // still compile.
    static const FpOps ops = {arith, compare, convert, toint, touint, fromint, fromuint};
    fptable(stdout, &ops);
    return 0;
}
