// Sizes and null of the DOS build.
#ifndef KRONDAL_DOS_STDDEF_H
#define KRONDAL_DOS_STDDEF_H

typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ptrdiff_t;

#define NULL 0
#define offsetof(type, field) __builtin_offsetof(type, field)

#endif
