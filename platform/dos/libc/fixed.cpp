// %f digits from the exact binary value of a double (see fixed.h).
// The rounding at the last digit is found by making the fraction digits
// once; they are then made again for output, so no digit buffer of the
// precision's size is needed.
#include "platform/dos/libc/fixed.h"

int dblneg(Dbits b)
{
    return (int)(b.hi >> 31);
}

int dblkind(Dbits b)
{
    if ((b.hi >> 20 & 0x7FF) != 0x7FF)
        return 0;
    return (b.hi & 0xFFFFF) || b.lo ? 2 : 1;
}

// |value| = mantissa(hi, lo) * 2^e2.
static int16_t unpack(Dbits b, uint32_t *hi, uint32_t *lo)
{
    int16_t ex = (int16_t)(b.hi >> 20 & 0x7FF);
    *hi = b.hi & 0xFFFFF;
    *lo = b.lo;
    if (ex == 0)
        return -1074;  // subnormal or zero: no hidden bit
    *hi |= 0x100000;
    return (int16_t)(ex - 1075);
}

// The integer part's digits into the end of ibuf.
static void intdigits(Fixed *x, Big *ip)
{
    char *p = x->ibuf + sizeof x->ibuf;
    do {
        uint16_t four = bigdiv(ip, 10000);
        for (int i = 0; i < 4; i++) {
            *--p = (char)('0' + four % 10);
            four /= 10;
        }
    } while (ip->n);
    while (p < x->ibuf + sizeof x->ibuf - 1 && *p == '0')
        p++;
    x->idig = p;
    x->ilen = (int16_t)(x->ibuf + sizeof x->ibuf - p);
}

// Adds one to the last integer digit, a carry may make a new first digit.
static void intcarry(Fixed *x)
{
    char *p = x->ibuf + sizeof x->ibuf;
    while (p > x->idig) {
        if (*--p != '9') {
            (*p)++;
            return;
        }
        *p = '0';
    }
    // Every digit was a 9.
    *--p = '1';
    x->idig = p;
    x->ilen++;
}

void fixstart(Fixed *x, Dbits value, int prec)
{
    uint32_t hi, lo;
    int e2 = unpack(value, &hi, &lo);
    x->prec = (int16_t)prec;
    x->next = 0;
    x->up = 0;
    x->last9 = 0;
    Big ip;
    bigset(&ip, hi, lo);
    if (e2 >= 0) {
        bigshl(&ip, e2);
        x->k = 0;
        x->frac.n = 0;
        intdigits(x, &ip);
        return;
    }
    x->k = (int16_t)-e2;
    x->frac = ip;
    bigshr(&ip, x->k);
    bigsplit(&x->frac, x->k);
    intdigits(x, &ip);

    // The fraction digits once, for the place and direction of the rounding.
    Big f = x->frac;
    int digit = x->idig[x->ilen - 1] - '0';
    for (int i = 0; i < prec; i++) {
        if (f.n == 0) {
            // Only zeros follow: nothing to round.
            x->last9 = (int16_t)prec;
            return;
        }
        bigmul(&f, 10);
        digit = bigsplit(&f, x->k);
        if (digit != 9)
            x->last9 = (int16_t)(i + 1);
    }
    int half = bigtest(&f, x->k - 1);
    int tie = half && biglowzero(&f, x->k - 1);
    x->up = (int16_t)(half && (!tie || (digit & 1)));
    if (x->up && x->last9 == 0)
        intcarry(x);
}

char fixnext(Fixed *x)
{
    int i = x->next++;
    if (x->k == 0)
        return '0';
    bigmul(&x->frac, 10);
    int digit = bigsplit(&x->frac, x->k);
    if (x->up) {
        if (i == x->last9 - 1)
            digit++;
        else if (i >= x->last9)
            digit = 0;
    }
    return (char)('0' + digit);
}
