// The DOS run-time's printf and scanf engines called as the host's are,
// for holding the two against each other.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/libc/format.h"
#include "platform/dos/libc/scan.h"

namespace libcpair {

inline int rtsnprintf(char *buf, size_t n, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = rtvsnprintf(buf, n, fmt, ap);
    va_end(ap);
    return r;
}

struct Text {
    Source source;
    const char *start, *p;
};

inline int textget(Source *s)
{
    Text *t = reinterpret_cast<Text *>(s);
    return *t->p ? static_cast<unsigned char>(*t->p++) : -1;
}

inline void textunget(Source *s, int) { reinterpret_cast<Text *>(s)->p--; }

// The run-time's scanf on the text `in`; *stop gets where reading stopped.
inline int rtscan(const std::string &in, long *stop, const char *fmt, ...)
{
    Text t{{textget, textunget}, in.c_str(), in.c_str()};
    va_list ap;
    va_start(ap, fmt);
    int n = rtvscan(&t.source, fmt, ap);
    va_end(ap);
    *stop = t.p - t.start;
    return n;
}

// The host's fscanf on a stream of `in`, the same.
inline int hostscan(const std::string &in, long *stop, const char *fmt, ...)
{
    FILE *f = fmemopen(const_cast<char *>(in.data()), in.size(), "r");
    if (!f) return -2;
    va_list ap;
    va_start(ap, fmt);
    int n = vfscanf(f, fmt, ap);
    va_end(ap);
    *stop = ftell(f);
    fclose(f);
    return n;
}

}  // namespace libcpair
