// Memory and string functions. The compiler may turn a plain loop into a
// call of the very function it is in, so these are built without that.
#include <string.h>

// Without it the loop in memset could become a call of memset, which would go on calling itself
// until the stack ran out.
#define NOLOOPCALL __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

NOLOOPCALL void *memset(void *d, int c, size_t n)
{
    unsigned char *p = (unsigned char *)d;
    while (n--)
        *p++ = (unsigned char)c;
    return d;
}

NOLOOPCALL void *memcpy(void *d, const void *s, size_t n)
{
    unsigned char *p = (unsigned char *)d;
    const unsigned char *q = (const unsigned char *)s;
    while (n--)
        *p++ = *q++;
    return d;
}

NOLOOPCALL void *memmove(void *d, const void *s, size_t n)
{
    unsigned char *p = (unsigned char *)d;
    const unsigned char *q = (const unsigned char *)s;
    // The direction keeps an overlap intact: for three bytes moved from offset 0 to 1, byte 2 goes
    // to 3, then 1 to 2, then 0 to 1, so none is overwritten before it is read.
    if (p < q)
        while (n--)
            *p++ = *q++;
    else
        while (n--)
            p[n] = q[n];
    return d;
}

int memcmp(const void *a, const void *b, size_t n)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    for (; n; n--, p++, q++)
        if (*p != *q)
            return *p - *q;
    return 0;
}

size_t strlen(const char *s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

char *strchr(const char *s, int c)
{
    for (;; s++) {
        // This test comes before the one for the end, so a c of 0 finds the terminator.
        if (*s == (char)c)
            return (char *)s;
        if (!*s)
            return 0;
    }
}

int strncmp(const char *a, const char *b, size_t n)
{
    // Equal terminators end the loop with a difference of 0. Bytes compare as unsigned, so 80h
    // sorts above 7Fh.
    for (; n; n--, a++, b++)
        if (*a != *b || !*a)
            return (unsigned char)*a - (unsigned char)*b;
    return 0;
}

int strcmp(const char *a, const char *b)
{
    return strncmp(a, b, (size_t)-1);
}
}
