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

extern "C" {

F __addsf3(F a, F b) { return (F)fpadd(a, b, &fpsingle); }
F __subsf3(F a, F b) { return (F)fpsub(a, b, &fpsingle); }
F __mulsf3(F a, F b) { return (F)fpmul(a, b, &fpsingle); }
F __divsf3(F a, F b) { return (F)fpdiv(a, b, &fpsingle); }
F __negsf2(F a) { return a ^ 0x80000000u; }
D __adddf3(D a, D b) { return fpadd(a, b, &fpdouble); }
D __subdf3(D a, D b) { return fpsub(a, b, &fpdouble); }
D __muldf3(D a, D b) { return fpmul(a, b, &fpdouble); }
D __divdf3(D a, D b) { return fpdiv(a, b, &fpdouble); }
D __negdf2(D a) { return a ^ (uint64_t)1 << 63; }

// fpcmp: -1, 0, 1, or 2 when unordered.
static int lessfalse(int c) { return c == 2 ? 1 : c; }   // <0 or <=0 asked
static int morefalse(int c) { return c == 2 ? -1 : c; }  // >0 or >=0 asked

int __eqsf2(F a, F b) { return fpcmp(a, b, &fpsingle); }
int __nesf2(F a, F b) { return fpcmp(a, b, &fpsingle); }
int __ltsf2(F a, F b) { return lessfalse(fpcmp(a, b, &fpsingle)); }
int __lesf2(F a, F b) { return lessfalse(fpcmp(a, b, &fpsingle)); }
int __gtsf2(F a, F b) { return morefalse(fpcmp(a, b, &fpsingle)); }
int __gesf2(F a, F b) { return morefalse(fpcmp(a, b, &fpsingle)); }
int __unordsf2(F a, F b) { return fpcmp(a, b, &fpsingle) == 2; }
int __eqdf2(D a, D b) { return fpcmp(a, b, &fpdouble); }
int __nedf2(D a, D b) { return fpcmp(a, b, &fpdouble); }
int __ltdf2(D a, D b) { return lessfalse(fpcmp(a, b, &fpdouble)); }
int __ledf2(D a, D b) { return lessfalse(fpcmp(a, b, &fpdouble)); }
int __gtdf2(D a, D b) { return morefalse(fpcmp(a, b, &fpdouble)); }
int __gedf2(D a, D b) { return morefalse(fpcmp(a, b, &fpdouble)); }
int __unorddf2(D a, D b) { return fpcmp(a, b, &fpdouble) == 2; }

F __floatsisf(int32_t i) { return (F)fpfromi(i, &fpsingle); }
F __floatunsisf(uint32_t u) { return (F)fpfromu(u, &fpsingle); }
D __floatsidf(int32_t i) { return fpfromi(i, &fpdouble); }
D __floatunsidf(uint32_t u) { return fpfromu(u, &fpdouble); }
int32_t __fixsfsi(F a) { return fptoi(a, &fpsingle); }
uint32_t __fixunssfsi(F a) { return fptou(a, &fpsingle); }
int32_t __fixdfsi(D a) { return fptoi(a, &fpdouble); }
uint32_t __fixunsdfsi(D a) { return fptou(a, &fpdouble); }

D __extendsfdf2(F a) { return fpconv(a, &fpsingle, &fpdouble); }
F __truncdfsf2(D a) { return (F)fpconv(a, &fpdouble, &fpsingle); }
}
