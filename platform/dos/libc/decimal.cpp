// Decimal to binary, exactly (see decimal.h): the digits as a big
// integer over a power of ten, scaled so that their quotient has two bits
// more than the format keeps, divided bit by bit, and rounded with what
// is left.
#include "platform/dos/libc/decimal.h"

#include "platform/dos/libc/bignum.h"

void decstart(Decimal *d)
{
    d->nd = 0;
    d->sticky = d->point = d->any = d->hex = 0;
    d->scale = d->exp = 0;
    d->expneg = 0;
}

void decdigit(Decimal *d, char c)
{
    d->any = 1;
    if (c == '0' && d->nd == 0) {
        if (d->point)
            d->scale--;
        return;
    }
    if (d->nd < kDigits) {
        d->dig[d->nd++] = c;
        if (d->point)
            d->scale--;
    } else {
        if (!d->point)
            d->scale++;
        if (c != '0')
            d->sticky = 1;
    }
}

void decexpdigit(Decimal *d, char c)
{
    if (d->exp < 100000)
        d->exp = d->exp * 10 + (c - '0');
}

namespace {

int digitof(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// b *= 10^n.
void scale10(Big *b, int32_t n)
{
    for (; n >= 4; n -= 4)
        bigmul(b, 10000);
    for (; n > 0; n--)
        bigmul(b, 10);
}

struct Format {
    int p;      // significant bits
    int emin;   // exponent of the smallest normal number
    int bias;
    int emax10; // a number of 10^emax10 or more is infinite
    int emin10; // a number below 10^emin10 rounds to zero
};

const Format kDouble = {53, -1022, 1023, 309, -324};
const Format kSingle = {24, -126, 127, 39, -46};

Dbits pack(int neg, uint64_t bits, int single)
{
    Dbits b;
    if (single) {
        b.lo = (uint32_t)bits | (uint32_t)neg << 31;
        b.hi = 0;
    } else {
        b.lo = (uint32_t)bits;
        b.hi = (uint32_t)(bits >> 32) | (uint32_t)neg << 31;
    }
    return b;
}

}  // namespace

Dbits decbits(const Decimal *d, int neg, int single)
{
    const Format &f = single ? kSingle : kDouble;
    uint64_t inf = (uint64_t)(2 * f.bias + 1) << (f.p - 1);
    int nd = d->nd + (d->sticky ? 1 : 0);
    // The value is digits * base^e, times 2^e2 besides for a hexadecimal one.
    int32_t e = d->scale - (d->sticky ? 1 : 0), e2 = 0;
    int32_t exp = d->expneg ? -d->exp : d->exp;
    if (d->hex)
        e2 = 4 * e + exp, e = 0;
    else
        e += exp;
    if (d->nd == 0)
        return pack(neg, 0, single);
    if (d->hex ? 4 * (nd - 1) + e2 > f.bias : nd + e > f.emax10)
        return pack(neg, inf, single);
    if (d->hex ? 4 * nd + e2 < f.emin - f.p - 1 : nd + e <= f.emin10)
        return pack(neg, 0, single);

    Big num, den;
    bigset(&num, 0, 0);
    uint16_t base = d->hex ? 16 : 10;
    for (int i = 0; i < d->nd; i++) {
        bigmul(&num, base);
        bigadd(&num, (uint16_t)digitof(d->dig[i]));
    }
    if (d->sticky) {
        bigmul(&num, base);
        bigadd(&num, 1);
    }
    bigset(&den, 0, 1);
    scale10(&den, -e);
    scale10(&num, e);

    // num / den * 2^s has p + 2 or p + 3 bits.
    int s = f.p + 2 - (bigbits(&num) - bigbits(&den));
    if (s > 0)
        bigshl(&num, s);
    else
        bigshl(&den, -s);
    Big t = den;
    bigshl(&t, f.p + 2);
    uint64_t q = 0;
    for (int i = f.p + 2; i >= 0; i--) {
        if (bigcmp(&num, &t) >= 0) {
            bigsub(&num, &t);
            q |= (uint64_t)1 << i;
        }
        bigshr(&t, 1);
    }
    int sticky = num.n != 0;

    int bl = 0;
    for (uint64_t v = q; v; v >>= 1)
        bl++;
    int eb = bl - 1 - s + e2;  // the exponent of the top bit
    int drop = bl - f.p;
    int subnormal = eb < f.emin;
    if (subnormal)
        drop += f.emin - eb;
    if (drop > bl + 1)
        return pack(neg, 0, single);
    uint64_t m = q >> drop;  // drop is at most 57: q has at most 56 bits
    uint64_t rest = q & (((uint64_t)1 << drop) - 1);
    uint64_t half = (uint64_t)1 << (drop - 1);
    if (rest > half || (rest == half && (sticky || (m & 1))))
        m++;
    if (subnormal)
        return pack(neg, m, single);
    if (m >> f.p) {
        m >>= 1;
        eb++;
    }
    if (eb + f.bias >= 2 * f.bias + 1)
        return pack(neg, inf, single);
    uint64_t bits = (uint64_t)(eb + f.bias) << (f.p - 1) | (m & (((uint64_t)1 << (f.p - 1)) - 1));
    return pack(neg, bits, single);
}
