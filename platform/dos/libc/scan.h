// The scanf engine of the DOS run-time: %d %i %u %x %X %o %c %s %n %f %e
// %g (decimal and hexadecimal, inf, nan) %% with widths, '*' and the
// length modifiers, white space and literal characters, converting and
// returning as the host's C library does. It reads through a Source, so streams and strings share it.
#ifndef KRONDAL_DOS_SCAN_H
#define KRONDAL_DOS_SCAN_H

#include <stdarg.h>

struct Source {
    int (*get)(Source *s);           // the next character, or -1 at the end
    void (*unget)(Source *s, int c); // gives back the last one got
};

// The fields assigned; -1 when the input ended before the first.
int rtvscan(Source *s, const char *fmt, va_list ap);
int rtvsscanf(const char *str, const char *fmt, va_list ap);

#endif
