// IEEE 754 arithmetic in integers (see softfp.h). Both widths share one
// working form: a finite value is sig * 2^(e - 62) with the top bit of sig
// at bit 62, bit 63 left free for a carry. Every operation makes its
// result exactly, or with the bits below the working form's reach ORed
// into its lowest bit (the sticky bit), and rounds it once, to the width
// asked for. A float's 24 bits and a double's 53 leave at least 9 bits
// of that form below the rounding point, which the sticky bit never
// reaches. Products are made of 32 x 32-bit multiplies and quotients by
// shifting and subtracting, so the 16-bit build needs no helper routine.
#include "platform/dos/libc/softfp.h"

const Fpfmt fpsingle = {23, 127, 0xFF, 31};
const Fpfmt fpdouble = {52, 1023, 0x7FF, 63};

enum { KZERO, KNUM, KINF, KNAN };

struct Unp {
    int16_t neg;
    int16_t kind;
    int32_t e;
    uint64_t sig;  // a NaN's fraction, its top bit at 62
};

static const uint64_t one = 1;

static uint64_t signmask(const Fpfmt *f) { return one << f->signbit; }

static uint64_t quiet(uint64_t a, const Fpfmt *f) { return a | one << (f->mbits - 1); }

static uint64_t defnan(const Fpfmt *f)
{
    return signmask(f) | (uint64_t)f->emax << f->mbits | one << (f->mbits - 1);
}

static uint64_t signedzero(int neg, const Fpfmt *f) { return neg ? signmask(f) : 0; }

static uint64_t infinity(int neg, const Fpfmt *f) { return signedzero(neg, f) | (uint64_t)f->emax << f->mbits; }

// m * 2^k, m not 0, into the working form.
static void normal(Unp *u, uint64_t m, int32_t k)
{
    int16_t top = 63;
    while (!(m >> top)) top--;
    u->kind = KNUM;
    u->sig = m << (62 - top);
    u->e = k + top;
}

static Unp unpack(uint64_t a, const Fpfmt *f)
{
    Unp u;
    u.neg = (int16_t)(a >> f->signbit & 1);
    int16_t ex = (int16_t)(a >> f->mbits & (uint64_t)f->emax);
    uint64_t frac = a & ((one << f->mbits) - 1);
    u.e = 0;
    u.sig = 0;
    if (ex == f->emax) {
        u.kind = frac ? KNAN : KINF;
        u.sig = frac << (63 - f->mbits);
    } else if (ex == 0) {
        u.kind = KZERO;
        if (frac) normal(&u, frac, 1 - f->bias - f->mbits);
    } else {
        normal(&u, frac | one << f->mbits, ex - f->bias - f->mbits);
    }
    return u;
}

// Rounds sig * 2^(e - 62) (top bit at 62) to the nearest value of the
// width, ties to even. A result below the smallest normal keeps fewer
// bits; one that rounds up into the next binade, or past the largest
// finite value, carries into the exponent field, up to infinity.
static uint64_t pack(int neg, int32_t e, uint64_t sig, const Fpfmt *f)
{
    int32_t ex = e + f->bias;
    if (ex >= f->emax) return infinity(neg, f);
    int32_t shift = 62 - f->mbits;
    uint64_t base = 0;
    if (ex >= 1)
        base = (uint64_t)(ex - 1) << f->mbits;
    else
        shift += 1 - ex;
    if (shift > 63) return signedzero(neg, f);
    uint64_t kept = sig >> shift;
    uint64_t rem = sig & ((one << shift) - 1);
    uint64_t half = one << (shift - 1);
    if (rem > half || (rem == half && (kept & 1))) kept++;
    return signedzero(neg, f) | (base + kept);
}

static uint64_t packnan(const Unp *u, const Fpfmt *f)
{
    uint64_t frac = u->sig >> (63 - f->mbits);
    return signedzero(u->neg, f) | (uint64_t)f->emax << f->mbits | frac | one << (f->mbits - 1);
}

// The NaN of an operation that has one: the first operand's, quieted.
static int nanop(const Unp *a, const Unp *b, uint64_t x, uint64_t y, const Fpfmt *f, uint64_t *r)
{
    if (a->kind == KNAN)
        *r = quiet(x, f);
    else if (b->kind == KNAN)
        *r = quiet(y, f);
    else
        return 0;
    return 1;
}

// x >> n with what is shifted out kept in the lowest bit.
static uint64_t jam(uint64_t x, int32_t n)
{
    if (n <= 0) return x;
    if (n > 62) return x != 0;
    return x >> n | ((x & ((one << n) - 1)) != 0);
}

uint64_t fpadd(uint64_t a, uint64_t b, const Fpfmt *f)
{
    Unp x = unpack(a, f), y = unpack(b, f);
    uint64_t r;
    if (nanop(&x, &y, a, b, f, &r)) return r;
    if (x.kind == KINF) return y.kind == KINF && x.neg != y.neg ? defnan(f) : a;
    if (y.kind == KINF) return b;
    if (x.kind == KZERO) return y.kind == KZERO ? signedzero(x.neg && y.neg, f) : b;
    if (y.kind == KZERO) return a;
    if (x.e < y.e || (x.e == y.e && x.sig < y.sig)) {
        Unp t = x;
        x = y;
        y = t;
    }
    uint64_t small = jam(y.sig, x.e - y.e);
    int32_t e = x.e;
    uint64_t s;
    if (x.neg == y.neg) {
        s = x.sig + small;
        if (s >> 63) {
            s = jam(s, 1);
            e++;
        }
    } else {
        s = x.sig - small;
        if (!s) return 0;  // x - x is +0
        while (!(s >> 62)) {
            s <<= 1;
            e--;
        }
    }
    return pack(x.neg, e, s, f);
}

uint64_t fpsub(uint64_t a, uint64_t b, const Fpfmt *f)
{
    Unp x = unpack(a, f), y = unpack(b, f);
    uint64_t r;
    if (nanop(&x, &y, a, b, f, &r)) return r;
    return fpadd(a, b ^ signmask(f), f);
}

// The 128-bit product of a and b.
static void mul128(uint64_t a, uint64_t b, uint64_t *hi, uint64_t *lo)
{
    const uint64_t low = 0xFFFFFFFFu;
    uint64_t a0 = a & low, a1 = a >> 32, b0 = b & low, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t mid = (p00 >> 32) + (p01 & low) + (p10 & low);
    *lo = (p00 & low) | mid << 32;
    *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

uint64_t fpmul(uint64_t a, uint64_t b, const Fpfmt *f)
{
    Unp x = unpack(a, f), y = unpack(b, f);
    uint64_t r;
    if (nanop(&x, &y, a, b, f, &r)) return r;
    int neg = x.neg != y.neg;
    if (x.kind == KINF || y.kind == KINF) return x.kind == KZERO || y.kind == KZERO ? defnan(f) : infinity(neg, f);
    if (x.kind == KZERO || y.kind == KZERO) return signedzero(neg, f);
    uint64_t hi, lo;
    mul128(x.sig, y.sig, &hi, &lo);  // top bit at 124 or 125
    int32_t e = x.e + y.e;
    uint64_t s;
    if (hi >> 61) {
        s = hi << 1 | lo >> 63 | (lo << 1 != 0);
        e++;
    } else {
        s = hi << 2 | lo >> 62 | (lo << 2 != 0);
    }
    return pack(neg, e, s, f);
}

uint64_t fpdiv(uint64_t a, uint64_t b, const Fpfmt *f)
{
    Unp x = unpack(a, f), y = unpack(b, f);
    uint64_t r;
    if (nanop(&x, &y, a, b, f, &r)) return r;
    int neg = x.neg != y.neg;
    if (x.kind == KINF) return y.kind == KINF ? defnan(f) : infinity(neg, f);
    if (y.kind == KINF) return signedzero(neg, f);
    if (y.kind == KZERO) return x.kind == KZERO ? defnan(f) : infinity(neg, f);
    if (x.kind == KZERO) return signedzero(neg, f);
    // The remainder starts at or above the divisor, so the first quotient
    // bit is 1 and 63 steps put the quotient's top bit at 62.
    uint64_t rem = x.sig;
    int32_t e = x.e - y.e;
    if (rem < y.sig) {
        rem <<= 1;
        e--;
    }
    uint64_t q = 0;
    for (int16_t i = 0; i < 63; i++) {
        q <<= 1;
        if (rem >= y.sig) {
            rem -= y.sig;
            q |= 1;
        }
        rem <<= 1;
    }
    return pack(neg, e, q | (rem != 0), f);
}

int fpcmp(uint64_t a, uint64_t b, const Fpfmt *f)
{
    Unp x = unpack(a, f), y = unpack(b, f);
    if (x.kind == KNAN || y.kind == KNAN) return 2;
    // Sign and magnitude as one ordered number; both zeros are 0.
    uint64_t m = signmask(f) - 1;
    int64_t ka = (int64_t)(a & m), kb = (int64_t)(b & m);
    if (x.neg) ka = -ka;
    if (y.neg) kb = -kb;
    return ka < kb ? -1 : ka > kb;
}

uint64_t fpfromu(uint32_t u, const Fpfmt *f)
{
    if (!u) return 0;
    Unp x;
    normal(&x, u, 0);
    return pack(0, x.e, x.sig, f);
}

uint64_t fpfromi(int32_t i, const Fpfmt *f)
{
    uint64_t r = fpfromu(i < 0 ? 0u - (uint32_t)i : (uint32_t)i, f);
    return i < 0 ? r | signmask(f) : r;
}

// |a| toward zero when it is below 2^bits; else 80000000h as `out`.
static int tobits(uint64_t a, const Fpfmt *f, int16_t bits, uint32_t *mag, int16_t *neg)
{
    Unp x = unpack(a, f);
    *neg = x.neg;
    *mag = 0;
    if (x.kind == KNAN || x.kind == KINF || (x.kind == KNUM && x.e >= bits)) return 0;
    if (x.kind == KNUM && x.e >= 0) *mag = (uint32_t)(x.sig >> (62 - x.e));
    return 1;
}

int32_t fptoi(uint64_t a, const Fpfmt *f)
{
    uint32_t mag;
    int16_t neg;
    if (!tobits(a, f, 31, &mag, &neg)) return INT32_MIN;  // -2^31 itself too
    return neg ? -(int32_t)mag : (int32_t)mag;
}

uint32_t fptou(uint64_t a, const Fpfmt *f)
{
    uint32_t mag;
    int16_t neg;
    if (!tobits(a, f, 32, &mag, &neg) || (neg && mag)) return 0x80000000u;
    return mag;
}

uint64_t fpconv(uint64_t a, const Fpfmt *from, const Fpfmt *to)
{
    Unp x = unpack(a, from);
    if (x.kind == KNAN) return packnan(&x, to);
    if (x.kind == KINF) return infinity(x.neg, to);
    if (x.kind == KZERO) return signedzero(x.neg, to);
    return pack(x.neg, x.e, x.sig, to);
}
