// The routines g++ calls for float and double when it compiles with
// -msoft-float, under the names and with the results it expects of them,
// on the arithmetic of softfp.h. The comparisons give a number whose sign
// says the answer, and when an operand is a NaN one that makes the
// comparison asked for false.
#include "platform/dos/libc/softfp.h"

// Bits and values, little-endian: a float's bits are the low 32.
static uint64_t bitsof(const void *v, unsigned n)
{
    uint64_t b = 0;
    __builtin_memcpy(&b, v, n);
    return b;
}

static uint64_t sbits(float v) { return bitsof(&v, sizeof v); }
static uint64_t dbits(double v) { return bitsof(&v, sizeof v); }
static float sval(uint64_t b) { float v; __builtin_memcpy(&v, &b, sizeof v); return v; }
static double dval(uint64_t b) { double v; __builtin_memcpy(&v, &b, sizeof v); return v; }

extern "C" {

float __addsf3(float a, float b) { return sval(fpadd(sbits(a), sbits(b), &fpsingle)); }
float __subsf3(float a, float b) { return sval(fpsub(sbits(a), sbits(b), &fpsingle)); }
float __mulsf3(float a, float b) { return sval(fpmul(sbits(a), sbits(b), &fpsingle)); }
float __divsf3(float a, float b) { return sval(fpdiv(sbits(a), sbits(b), &fpsingle)); }
float __negsf2(float a) { return sval(sbits(a) ^ 0x80000000u); }
double __adddf3(double a, double b) { return dval(fpadd(dbits(a), dbits(b), &fpdouble)); }
double __subdf3(double a, double b) { return dval(fpsub(dbits(a), dbits(b), &fpdouble)); }
double __muldf3(double a, double b) { return dval(fpmul(dbits(a), dbits(b), &fpdouble)); }
double __divdf3(double a, double b) { return dval(fpdiv(dbits(a), dbits(b), &fpdouble)); }
double __negdf2(double a) { return dval(dbits(a) ^ (uint64_t)1 << 63); }

// fpcmp: -1, 0, 1, or 2 when unordered.
static int lessfalse(int c) { return c == 2 ? 1 : c; }   // <0 or <=0 asked
static int morefalse(int c) { return c == 2 ? -1 : c; }  // >0 or >=0 asked

int __eqsf2(float a, float b) { return fpcmp(sbits(a), sbits(b), &fpsingle); }
int __nesf2(float a, float b) { return fpcmp(sbits(a), sbits(b), &fpsingle); }
int __ltsf2(float a, float b) { return lessfalse(fpcmp(sbits(a), sbits(b), &fpsingle)); }
int __lesf2(float a, float b) { return lessfalse(fpcmp(sbits(a), sbits(b), &fpsingle)); }
int __gtsf2(float a, float b) { return morefalse(fpcmp(sbits(a), sbits(b), &fpsingle)); }
int __gesf2(float a, float b) { return morefalse(fpcmp(sbits(a), sbits(b), &fpsingle)); }
int __unordsf2(float a, float b) { return fpcmp(sbits(a), sbits(b), &fpsingle) == 2; }
int __eqdf2(double a, double b) { return fpcmp(dbits(a), dbits(b), &fpdouble); }
int __nedf2(double a, double b) { return fpcmp(dbits(a), dbits(b), &fpdouble); }
int __ltdf2(double a, double b) { return lessfalse(fpcmp(dbits(a), dbits(b), &fpdouble)); }
int __ledf2(double a, double b) { return lessfalse(fpcmp(dbits(a), dbits(b), &fpdouble)); }
int __gtdf2(double a, double b) { return morefalse(fpcmp(dbits(a), dbits(b), &fpdouble)); }
int __gedf2(double a, double b) { return morefalse(fpcmp(dbits(a), dbits(b), &fpdouble)); }
int __unorddf2(double a, double b) { return fpcmp(dbits(a), dbits(b), &fpdouble) == 2; }

float __floatsisf(int32_t i) { return sval(fpfromi(i, &fpsingle)); }
float __floatunsisf(uint32_t u) { return sval(fpfromu(u, &fpsingle)); }
double __floatsidf(int32_t i) { return dval(fpfromi(i, &fpdouble)); }
double __floatunsidf(uint32_t u) { return dval(fpfromu(u, &fpdouble)); }
int32_t __fixsfsi(float a) { return fptoi(sbits(a), &fpsingle); }
uint32_t __fixunssfsi(float a) { return fptou(sbits(a), &fpsingle); }
int32_t __fixdfsi(double a) { return fptoi(dbits(a), &fpdouble); }
uint32_t __fixunsdfsi(double a) { return fptou(dbits(a), &fpdouble); }

double __extendsfdf2(float a) { return dval(fpconv(sbits(a), &fpsingle, &fpdouble)); }
float __truncdfsf2(double a) { return sval(fpconv(dbits(a), &fpdouble, &fpsingle)); }
}
