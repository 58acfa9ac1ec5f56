// Decimal to binary, exactly (see decimal.h): the digits as a big
// integer over a power of ten, scaled so that their quotient has two bits
// more than the format keeps, divided bit by bit, and rounded with what
// is left.
#include "platform/dos/libc/decimal.h"

#include "platform/dos/libc/bignum.h"

void decstart(Decimal *d)
{
    d->nd = 0;
    d->sticky = d->point = d->any = 0;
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
    int32_t e10 = d->scale + (d->expneg ? -d->exp : d->exp) - (d->sticky ? 1 : 0);
    if (d->nd == 0)
        return pack(neg, 0, single);
    if (nd + e10 > f.emax10)
        return pack(neg, inf, single);
    if (nd + e10 <= f.emin10)
        return pack(neg, 0, single);

    Big num, den;
    bigset(&num, 0, 0);
    for (int i = 0; i < d->nd; i++) {
        bigmul(&num, 10);
        bigadd(&num, (uint16_t)(d->dig[i] - '0'));
    }
    if (d->sticky) {
        bigmul(&num, 10);
        bigadd(&num, 1);
    }
    bigset(&den, 0, 1);
    scale10(&den, -e10);
    scale10(&num, e10);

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
    int eb = bl - 1 - s;  // the exponent of the top bit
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
