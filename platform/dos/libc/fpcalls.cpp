// The routines g++ calls for float and double when it compiles with
// -msoft-float, under the names and with the results it expects of them,
// on the arithmetic of softfp.h. The comparisons give a number whose sign
// says the answer, and when an operand is a NaN one that makes the
// comparison asked for false.
#include "platform/dos/libc/softfp.h"

// Built with -msoft-float, a float or double goes to and comes back from a
// routine as its bits do in an integer of its size (on the stack, and in
// EAX, or EDX:EAX), so the routines are declared on their bits.
typedef uint32_t F;
typedef uint64_t D;

// fpcmp: -1, 0, 1, or 2 when unordered.
static int lessfalse(int c) { return c == 2 ? 1 : c; }   // <0 or <=0 asked
static int morefalse(int c) { return c == 2 ? -1 : c; }  // >0 or >=0 asked

// The routines of one width: W the letter of their names, T its bits, FMT its format.
#define FPROUTINES(W, T, FMT)                                                       \
    T __add##W##f3(T a, T b) { return (T)fpadd(a, b, FMT); }                        \
    T __sub##W##f3(T a, T b) { return (T)fpsub(a, b, FMT); }                        \
    T __mul##W##f3(T a, T b) { return (T)fpmul(a, b, FMT); }                        \
    T __div##W##f3(T a, T b) { return (T)fpdiv(a, b, FMT); }                        \
    T __neg##W##f2(T a) { return a ^ (T)1 << (FMT)->signbit; }                      \
    int __eq##W##f2(T a, T b) { return fpcmp(a, b, FMT); }                          \
    int __ne##W##f2(T a, T b) { return fpcmp(a, b, FMT); }                          \
    int __lt##W##f2(T a, T b) { return lessfalse(fpcmp(a, b, FMT)); }               \
    int __le##W##f2(T a, T b) { return lessfalse(fpcmp(a, b, FMT)); }               \
    int __gt##W##f2(T a, T b) { return morefalse(fpcmp(a, b, FMT)); }               \
    int __ge##W##f2(T a, T b) { return morefalse(fpcmp(a, b, FMT)); }               \
    int __unord##W##f2(T a, T b) { return fpcmp(a, b, FMT) == 2; }                  \
    T __floatsi##W##f(int32_t i) { return (T)fpfromi(i, FMT); }                     \
    T __floatunsi##W##f(uint32_t u) { return (T)fpfromu(u, FMT); }                  \
    int32_t __fix##W##fsi(T a) { return fptoi(a, FMT); }                            \
    uint32_t __fixuns##W##fsi(T a) { return fptou(a, FMT); }

extern "C" {
FPROUTINES(s, F, &fpsingle)
FPROUTINES(d, D, &fpdouble)
D __extendsfdf2(F a) { return fpconv(a, &fpsingle, &fpdouble); }
F __truncdfsf2(D a) { return (F)fpconv(a, &fpdouble, &fpsingle); }
}
