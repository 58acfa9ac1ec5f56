// A decimal (or hexadecimal) number as scanning reads it, digit by digit,
// and its nearest float or double (round half to even), as the host's
// strtof and strtod give it.
#ifndef KRONDAL_DOS_DECIMAL_H
#define KRONDAL_DOS_DECIMAL_H

#include <stdint.h>

#include "platform/dos/libc/fixed.h"

// The first 40 significant digits are kept; a later digit that is not 0
// only marks the number as above them, which decides the rounding the
// same way unless a decimal lies within 1e-40 of a midway point (40
// hexadecimal digits are always enough).
const int kDigits = 40;

struct Decimal {
    char dig[kDigits];  // significant digits, no leading zeros
    int16_t nd;
    int16_t sticky;    // a digit after the kept ones was not 0
    int16_t point;     // the decimal point has been read
    int16_t any;       // a digit has been read
    int16_t hex;       // hexadecimal digits, the exponent (after p) binary
    int32_t scale;     // value = digits * 10^(scale + exponent), or 16^scale * 2^exponent
    int32_t exp;       // the exponent's digits, held below 100000
    int16_t expneg;
};

void decstart(Decimal *d);
void decdigit(Decimal *d, char c);  // a digit of the number itself (0-9, a-f, A-F)
void decexpdigit(Decimal *d, char c);
// The nearest double; or, when `single`, the nearest float in lo.
Dbits decbits(const Decimal *d, int neg, int single);

#endif
