// IEEE 754 binary32 and binary64 arithmetic on bit patterns, for a PC
// without a math coprocessor: add, subtract, multiply, divide, compare and
// the conversions to and from 32-bit integers and between the two widths,
// each result correctly rounded to nearest, ties to even. Where IEEE 754
// leaves a choice the results are those of the host's SSE arithmetic, so
// that the DOS programs compute and print what the other builds do: a NaN
// operand comes back quieted (the first one when both are), an invalid
// operation gives the negative quiet NaN, and an integer conversion of a
// NaN or of a value out of range gives 80000000h.
#ifndef KRONDAL_DOS_SOFTFP_H
#define KRONDAL_DOS_SOFTFP_H

#include <stdint.h>

// A width: the fraction bits below the hidden one, the exponent bias, the
// biased exponent of infinities and NaNs, and where the sign bit is.
struct Fpfmt {
    int16_t mbits;
    int16_t bias;
    int16_t emax;
    int16_t signbit;
};

extern const Fpfmt fpsingle;  // a float's bits in the low 32
extern const Fpfmt fpdouble;

uint64_t fpadd(uint64_t a, uint64_t b, const Fpfmt *f);
uint64_t fpsub(uint64_t a, uint64_t b, const Fpfmt *f);
uint64_t fpmul(uint64_t a, uint64_t b, const Fpfmt *f);
uint64_t fpdiv(uint64_t a, uint64_t b, const Fpfmt *f);
// -1 a < b, 0 equal (+0 and -0 too), 1 a > b, 2 unordered (a NaN).
int fpcmp(uint64_t a, uint64_t b, const Fpfmt *f);

uint64_t fpfromi(int32_t i, const Fpfmt *f);
uint64_t fpfromu(uint32_t u, const Fpfmt *f);
// Toward zero, as C converts.
int32_t fptoi(uint64_t a, const Fpfmt *f);
uint32_t fptou(uint64_t a, const Fpfmt *f);
// From one width to the other.
uint64_t fpconv(uint64_t a, const Fpfmt *from, const Fpfmt *to);

#endif
