// The host's own floating point, one SSE instruction an operation, on bit
// patterns: what the DOS run-time's arithmetic (platform/dos/libc/softfp.h)
// must give bit for bit. Written as instructions so that the compiler
// neither folds constants (by rules of its own for NaNs) nor swaps
// operands (which decides whose NaN comes back).
#pragma once

#include <bit>
#include <cstdint>

#include "platform/dos/libc/softfp.h"

namespace hostfp {

#if defined(__x86_64__)
constexpr bool kHave = true;
#else
constexpr bool kHave = false;  // the tests that need it skip themselves
#endif

enum Op { ADD, SUB, MUL, DIV };
inline const char *opname(Op op) { return op == ADD ? "+" : op == SUB ? "-" : op == MUL ? "*" : "/"; }

inline float f32(uint64_t b) { return std::bit_cast<float>(static_cast<uint32_t>(b)); }
inline double f64(uint64_t b) { return std::bit_cast<double>(b); }
inline uint64_t bits(float v) { return std::bit_cast<uint32_t>(v); }
inline uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

#if defined(__x86_64__)
#define HOSTFP_OP(insn, a, b) asm(insn " %1, %0" : "+x"(a) : "x"(b))
#else
#define HOSTFP_OP(insn, a, b) (void)(a), (void)(b)
#endif

// a op b in the width; a float's bits in the low 32.
inline uint64_t arith(Op op, uint64_t x, uint64_t y, bool single)
{
    if (single) {
        float a = f32(x), b = f32(y);
        switch (op) {
        case ADD: HOSTFP_OP("addss", a, b); break;
        case SUB: HOSTFP_OP("subss", a, b); break;
        case MUL: HOSTFP_OP("mulss", a, b); break;
        case DIV: HOSTFP_OP("divss", a, b); break;
        }
        return bits(a);
    }
    double a = f64(x), b = f64(y);
    switch (op) {
    case ADD: HOSTFP_OP("addsd", a, b); break;
    case SUB: HOSTFP_OP("subsd", a, b); break;
    case MUL: HOSTFP_OP("mulsd", a, b); break;
    case DIV: HOSTFP_OP("divsd", a, b); break;
    }
    return bits(a);
}

// The run-time's answer to the same.
inline uint64_t ours(Op op, uint64_t x, uint64_t y, bool single)
{
    const Fpfmt *f = single ? &fpsingle : &fpdouble;
    switch (op) {
    case ADD: return fpadd(x, y, f);
    case SUB: return fpsub(x, y, f);
    case MUL: return fpmul(x, y, f);
    case DIV: return fpdiv(x, y, f);
    }
    return 0;
}

// -1, 0, 1, or 2 when unordered, as fpcmp tells it.
inline int compare(uint64_t x, uint64_t y, bool single)
{
    double a = single ? f32(x) : f64(x), b = single ? f32(y) : f64(y);
    if (a != a || b != b) return 2;
    return a < b ? -1 : a > b ? 1 : 0;
}

// To the other width.
inline uint64_t convert(uint64_t x, bool fromsingle)
{
    if (fromsingle) {
        float a = f32(x);
        double r;
#if defined(__x86_64__)
        asm("cvtss2sd %1, %0" : "=x"(r) : "x"(a));
#else
        r = a;
#endif
        return bits(r);
    }
    double a = f64(x);
    float r;
#if defined(__x86_64__)
    asm("cvtsd2ss %1, %0" : "=x"(r) : "x"(a));
#else
    r = static_cast<float>(a);
#endif
    return bits(r);
}

// To a 32-bit integer toward zero; 80000000h for a NaN or a value out of range.
inline int32_t toint(uint64_t x, bool single)
{
    int32_t r;
#if defined(__x86_64__)
    if (single) {
        float a = f32(x);
        asm("cvttss2si %1, %0" : "=r"(r) : "x"(a));
    } else {
        double a = f64(x);
        asm("cvttsd2si %1, %0" : "=r"(r) : "x"(a));
    }
#else
    r = 0;
    (void)x;
    (void)single;
#endif
    return r;
}

// To an unsigned 32-bit integer toward zero. Out of range (a NaN, -1 or
// less, 2^32 or more) C leaves open; there the run-time gives 80000000h.
inline uint32_t touint(uint64_t x, bool single)
{
    double a = single ? f32(x) : f64(x);
    if (!(a > -1.0 && a < 4294967296.0)) return 0x80000000u;
    return static_cast<uint32_t>(a);
}

inline uint64_t fromint(int32_t i, bool single)
{
    return single ? bits(static_cast<float>(i)) : bits(static_cast<double>(i));
}
inline uint64_t fromuint(uint32_t u, bool single)
{
    return single ? bits(static_cast<float>(u)) : bits(static_cast<double>(u));
}

}  // namespace hostfp
