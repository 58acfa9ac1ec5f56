// A double in the fixed-point form of %f: the exact binary value
// correctly rounded to the precision, ties to the even digit.
#ifndef KRONDAL_DOS_FIXED_H
#define KRONDAL_DOS_FIXED_H

#include <stdint.h>

#include "platform/dos/libc/bignum.h"

// The bits of a double, little-endian as the x86 keeps them.
struct Dbits {
    uint32_t lo, hi;
};

int dblneg(Dbits b);   // the sign bit
int dblkind(Dbits b);  // 0 finite, 1 infinite, 2 not a number

// The integer digits are made at once (already rounded); the fraction
// digits one by one, in order, from a copy of the starting fraction.
struct Fixed {
    char ibuf[312];      // a double's integer part has at most 309 digits
    const char *idig;    // the integer digits in ibuf
    int16_t ilen;
    int16_t prec;
    int16_t k;           // the fraction is frac / 2^k
    int16_t last9;       // one past the last fraction digit that is not a 9
    int16_t up;          // the rounding adds one at the last digit
    int16_t next;        // the next fraction digit to give
    Big frac;
};

// Starts |value| with `prec` fraction digits.
void fixstart(Fixed *x, Dbits value, int prec);
// The next fraction digit, as a character.
char fixnext(Fixed *x);

#endif
