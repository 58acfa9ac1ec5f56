// Unsigned big integers of 16-bit limbs, for the exact conversions of
// floating-point numbers to and from decimal. 16-bit limbs keep every
// product and quotient within 32 bits, so nothing needs a helper routine.
#ifndef KRONDAL_DOS_BIGNUM_H
#define KRONDAL_DOS_BIGNUM_H

#include <stdint.h>

// Room for the largest number the conversions make: a double's integer
// part (1024 bits), its fraction (1074 bits), and a scanned decimal of
// 40 digits scaled to the smallest subnormal (about 1300 bits).
const int kLimbs = 84;

struct Big {
    int16_t n;            // limbs in use; the top one is not zero
    uint16_t d[kLimbs];   // least significant first
};

void bigset(Big *b, uint32_t hi, uint32_t lo);  // b = hi * 2^32 + lo
void bigmul(Big *b, uint16_t m);                // b *= m
void bigadd(Big *b, uint16_t a);                // b += a
uint16_t bigdiv(Big *b, uint16_t m);            // b /= m; the remainder
void bigshl(Big *b, int bits);                  // b <<= bits
void bigshr(Big *b, int bits);                  // b >>= bits
int bigcmp(const Big *a, const Big *b);         // -1, 0, 1
void bigsub(Big *a, const Big *b);              // a -= b; a >= b
int bigbits(const Big *b);                      // bit length; 0 for zero
int bigtest(const Big *b, int bit);             // that bit, 0 or 1
int biglowzero(const Big *b, int bits);         // 1 when the low `bits` bits are 0
// The part of b from bit `at` up (a small number), leaving the bits below.
uint16_t bigsplit(Big *b, int at);

#endif
