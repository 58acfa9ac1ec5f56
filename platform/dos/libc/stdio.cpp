// The C names of the streams and of formatted input and output, each a
// thin wrapper of the run-time's own (stream.h, format.h, scan.h).
#include <stdio.h>

#include "platform/dos/libc/format.h"
#include "platform/dos/libc/rt.h"
#include "platform/dos/libc/scan.h"
#include "platform/dos/libc/stream.h"

FILE *stdin = &rtcon[0];
FILE *stdout = &rtcon[1];
FILE *stderr = &rtcon[2];

int fclose(FILE *f) { return rtclose(f) ? EOF : 0; }
int fflush(FILE *f)
{
    if (!f) {
        rtflush();
        return 0;
    }
    return rtflushone(f) ? EOF : 0;
}
int setvbuf(FILE *f, char *buf, int mode, size_t size) { return rtsetvbuf(f, buf, mode, size); }
int fgetc(FILE *f) { return rtgetc(f); }
int getc(FILE *f) { return rtgetc(f); }
int ungetc(int c, FILE *f) { return rtungetc(c, f); }

char *fgets(char *s, int n, FILE *f)
{
    int i = 0;
    while (i < n - 1) {
        int c = rtgetc(f);
        if (c == EOF)
            break;
        s[i++] = (char)c;
        if (c == '\n')
            break;
    }
    if (i == 0 || (f->flags & kErr))
        return 0;
    s[i] = 0;
    return s;
}

int fputc(int c, FILE *f)
{
    char ch = (char)c;
    int r = rtwrite(f, &ch, 1) | rtdone(f);
    return r ? EOF : (unsigned char)ch;
}
int putc(int c, FILE *f) { return fputc(c, f); }

int fputs(const char *s, FILE *f)
{
    int n = 0;
    while (s[n])
        n++;
    int r = rtwrite(f, s, n) | rtdone(f);
    return r ? EOF : 1;
}

size_t fwrite(const void *p, size_t size, size_t n, FILE *f)
{
    if (size == 0 || n == 0)
        return 0;
    int r = rtwrite(f, (const char *)p, (int)(size * n)) | rtdone(f);
    return r ? 0 : n;
}

int fseek(FILE *f, long off, int whence) { return rtseek(f, off, whence) ? -1 : 0; }
long ftell(FILE *f) { return rttell(f); }
int feof(FILE *f) { return (f->flags & kEof) != 0; }
int ferror(FILE *f) { return (f->flags & kErr) != 0; }
void clearerr(FILE *f) { f->flags &= (uint8_t)~(kEof | kErr); }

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

int printf(const char *fmt, ...) { VARIADIC(rtvprintf(stdout, fmt, ap)); }
int fprintf(FILE *f, const char *fmt, ...) { VARIADIC(rtvprintf(f, fmt, ap)); }
int snprintf(char *s, size_t size, const char *fmt, ...) { VARIADIC(rtvsnprintf(s, size, fmt, ap)); }
int scanf(const char *fmt, ...) { VARIADIC(rtvscanf(stdin, fmt, ap)); }
int fscanf(FILE *f, const char *fmt, ...) { VARIADIC(rtvscanf(f, fmt, ap)); }
int sscanf(const char *s, const char *fmt, ...) { VARIADIC(rtvsscanf(s, fmt, ap)); }
