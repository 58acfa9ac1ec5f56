// The C names of the streams and of formatted input and output, each a
// thin wrapper of the run-time's own (stream.h, format.h, scan.h).
#include <stdio.h>
#include <string.h>

#include "platform/dos/libc/format.h"
#include "platform/dos/libc/rt.h"
#include "platform/dos/libc/scan.h"
#include "platform/dos/libc/stream.h"

// The three are records of the fixed table rtcon, so they work without any opening and lie outside
// the pool that rtopen hands out from.
FILE *stdin = &rtcon[0];
FILE *stdout = &rtcon[1];
FILE *stderr = &rtcon[2];

int fclose(FILE *f) { return rtclose(f) ? EOF : 0; }
int setvbuf(FILE *f, char *buf, int mode, size_t size) { return rtsetvbuf(f, buf, mode, size); }
int fgetc(FILE *f) { return rtgetc(f); }
int ungetc(int c, FILE *f) { return rtungetc(c, f); }

int fputc(int c, FILE *f)
{
    char ch = (char)c;
    int r = rtwrite(f, &ch, 1) | rtdone(f);
    // Going through unsigned char keeps byte FFh apart from EOF: it comes back as 255, not -1.
    return r ? EOF : (unsigned char)ch;
}

int fputs(const char *s, FILE *f)
{
    int r = rtwrite(f, s, (int)strlen(s)) | rtdone(f);
    // Any success gives 1, also for an empty string; no line end is added.
    return r ? EOF : 1;
}

int fseek(FILE *f, long off, int whence) { return rtseek(f, off, whence) ? -1 : 0; }
long ftell(FILE *f) { return rttell(f); }
// Only a read that meets the end sets the bit, so a file read exactly to its last byte does not
// show its end yet.
int feof(FILE *f) { return (f->flags & kEof) != 0; }
int ferror(FILE *f) { return (f->flags & kErr) != 0; }

int vfprintf(FILE *f, const char *fmt, va_list ap) { return rtvprintf(f, fmt, ap); }
int vsnprintf(char *s, size_t n, const char *fmt, va_list ap) { return rtvsnprintf(s, n, fmt, ap); }
int vfscanf(FILE *f, const char *fmt, va_list ap) { return rtvscanf(f, fmt, ap); }
int vsscanf(const char *s, const char *fmt, va_list ap) { return rtvsscanf(s, fmt, ap); }

// The variadic forms: each passes its arguments to the one above.
#define VARIADIC(call)      \
    va_list ap;             \
    va_start(ap, fmt);      \
    int n = call;           \
    va_end(ap);             \
    return n

// The macro needs the format parameter to be called fmt, as va_start takes the arguments that
// follow it.
int fprintf(FILE *f, const char *fmt, ...) { VARIADIC(vfprintf(f, fmt, ap)); }
int snprintf(char *s, size_t size, const char *fmt, ...) { VARIADIC(vsnprintf(s, size, fmt, ap)); }
int fscanf(FILE *f, const char *fmt, ...) { VARIADIC(vfscanf(f, fmt, ap)); }
int sscanf(const char *s, const char *fmt, ...) { VARIADIC(vsscanf(s, fmt, ap)); }
