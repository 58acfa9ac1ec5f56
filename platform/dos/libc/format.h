// The printf engine of the DOS run-time: %d %i %u %x %X %o %c %s %p %n %f
// %F %% with flags, widths, precisions, '*' and the length modifiers, as
// the host's C library prints them. The engine writes through a Sink, so
// streams and strings share it.
#ifndef KRONDAL_DOS_FORMAT_H
#define KRONDAL_DOS_FORMAT_H

#include <stdarg.h>
#include <stddef.h>

struct Sink {
    // Takes n bytes; 0 when they went out, -1 when they could not.
    int (*put)(Sink *s, const char *p, int n);
};

// The bytes made (or -1 when the sink failed).
int rtvfmt(Sink *s, const char *fmt, va_list ap);
// snprintf: at most n - 1 bytes and a NUL into buf; the length of the whole.
int rtvsnprintf(char *buf, size_t n, const char *fmt, va_list ap);

#endif
