// Fixed-width integers of the DOS build (g++ -m16: int and long are 32 bits).
#ifndef KRONDAL_DOS_STDINT_H
#define KRONDAL_DOS_STDINT_H

// Maps the exact widths onto the compiler's own types; with long at 32 bits, the 64-bit ones need
// long long.
typedef signed char int8_t;
typedef unsigned char uint8_t;
typedef short int16_t;
typedef unsigned short uint16_t;
typedef int int32_t;
typedef unsigned int uint32_t;
typedef long long int64_t;
typedef unsigned long long uint64_t;
typedef long intptr_t;
typedef unsigned long uintptr_t;
typedef long long intmax_t;
typedef unsigned long long uintmax_t;

#define INT8_MIN (-128)
#define INT8_MAX 127
#define UINT8_MAX 255
#define INT16_MIN (-32767 - 1)
#define INT16_MAX 32767
#define UINT16_MAX 65535
// A subtraction, because 2147483648 does not fit in int and its negation would have a wider type.
#define INT32_MIN (-2147483647 - 1)
#define INT32_MAX 2147483647
#define UINT32_MAX 4294967295U

#endif
