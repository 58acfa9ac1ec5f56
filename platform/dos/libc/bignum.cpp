// Unsigned big integers of 16-bit limbs (see bignum.h). A result that
// would not fit in kLimbs loses its top limbs rather than the memory
// after the record; the conversions never make one.
#include "platform/dos/libc/bignum.h"

// Works on a Big in place, limb by limb, with the carry, borrow or remainder held in 32 bits. Zero
// is n equal to 0, and whatever can clear the top limb ends in trim, because bigcmp ranks by
// length first and bigbits reads the top limb. Limbs from n up may hold leftovers, so reads stay
// below n.
static void trim(Big *b)
{
    while (b->n > 0 && b->d[b->n - 1] == 0)
        b->n--;
}

void bigset(Big *b, uint32_t hi, uint32_t lo)
{
    b->d[0] = (uint16_t)lo;
    b->d[1] = (uint16_t)(lo >> 16);
    b->d[2] = (uint16_t)hi;
    b->d[3] = (uint16_t)(hi >> 16);
    b->n = 4;
    trim(b);
}

void bigmul(Big *b, uint16_t m)
{
    uint32_t carry = 0;
    for (int i = 0; i < b->n; i++) {
        // Cannot overflow: 65535 * 65535 plus a carry of 65535 is still below 2^32.
        carry += (uint32_t)b->d[i] * m;
        b->d[i] = (uint16_t)carry;
        carry >>= 16;
    }
    if (carry && b->n < kLimbs)
        b->d[b->n++] = (uint16_t)carry;
    trim(b);
}

void bigadd(Big *b, uint16_t a)
{
    uint32_t carry = a;
    for (int i = 0; carry && i < b->n; i++) {
        carry += b->d[i];
        b->d[i] = (uint16_t)carry;
        carry >>= 16;
    }
    if (carry && b->n < kLimbs)
        b->d[b->n++] = (uint16_t)carry;
}

uint16_t bigdiv(Big *b, uint16_t m)
{
    uint32_t rem = 0;
    for (int i = b->n - 1; i >= 0; i--) {
        // rem is below m here, so the quotient fits one limb; m must not be 0.
        rem = rem << 16 | b->d[i];
        b->d[i] = (uint16_t)(rem / m);
        rem %= m;
    }
    trim(b);
    return (uint16_t)rem;
}

void bigshl(Big *b, int bits)
{
    if (b->n == 0)
        return;
    int limbs = bits >> 4, s = bits & 15;
    int n = b->n + limbs + 1;
    if (n > kLimbs)
        n = kLimbs;
    // From the top down, since each limb is built from lower ones not yet overwritten. Shifting
    // 0x1234 by 20 gives limbs 0, 0x2340, 1 from the lowest up.
    for (int i = n - 1; i >= 0; i--) {
        int from = i - limbs;
        uint32_t v = from >= 0 && from < b->n ? (uint32_t)b->d[from] << s : 0;
        if (s && from - 1 >= 0 && from - 1 < b->n)
            v |= b->d[from - 1] >> (16 - s);
        b->d[i] = (uint16_t)v;
    }
    b->n = (int16_t)n;
    trim(b);
}

void bigshr(Big *b, int bits)
{
    int limbs = bits >> 4, s = bits & 15;
    int n = b->n - limbs;
    if (n <= 0) {
        b->n = 0;
        return;
    }
    // Upward this time: the sources lie at or above the limb being written.
    for (int i = 0; i < n; i++) {
        uint32_t v = b->d[i + limbs] >> s;
        if (s && i + limbs + 1 < b->n)
            v |= (uint32_t)b->d[i + limbs + 1] << (16 - s);
        b->d[i] = (uint16_t)v;
    }
    b->n = (int16_t)n;
    trim(b);
}

int bigcmp(const Big *a, const Big *b)
{
    if (a->n != b->n)
        return a->n < b->n ? -1 : 1;
    for (int i = a->n - 1; i >= 0; i--)
        if (a->d[i] != b->d[i])
            return a->d[i] < b->d[i] ? -1 : 1;
    return 0;
}

void bigsub(Big *a, const Big *b)
{
    int32_t borrow = 0;
    for (int i = 0; i < a->n; i++) {
        int32_t v = (int32_t)a->d[i] - (i < b->n ? b->d[i] : 0) - borrow;
        borrow = v < 0;
        // A negative v gets 65536 back: 0 - 1 stores 65535 and borrows 1 from the next limb.
        a->d[i] = (uint16_t)(v + (borrow << 16));
    }
    trim(a);
}

int bigbits(const Big *b)
{
    if (b->n == 0)
        return 0;
    int bits = (b->n - 1) * 16;
    for (uint16_t top = b->d[b->n - 1]; top; top >>= 1)
        bits++;
    return bits;
}

int bigtest(const Big *b, int bit)
{
    int limb = bit >> 4;
    return limb < b->n ? b->d[limb] >> (bit & 15) & 1 : 0;
}

int biglowzero(const Big *b, int bits)
{
    int limbs = bits >> 4;
    for (int i = 0; i < limbs && i < b->n; i++)
        if (b->d[i])
            return 0;
    if (limbs < b->n && (bits & 15))
        return (b->d[limbs] & ((1u << (bits & 15)) - 1)) == 0;
    return 1;
}

// top keeps just the last two limbs shifted in, so the part above the split must be small. With b
// = 0x350000 and at = 20, it returns 3 and leaves 0x50000.
uint16_t bigsplit(Big *b, int at)
{
    int limb = at >> 4, s = at & 15;
    uint32_t top = 0;
    for (int i = b->n - 1; i >= limb; i--) {
        top = top << 16 | b->d[i];
        if (i > limb)
            b->d[i] = 0;
    }
    if (limb < b->n)
        b->d[limb] &= (uint16_t)((1u << s) - 1);
    trim(b);
    return (uint16_t)(top >> s);
}
