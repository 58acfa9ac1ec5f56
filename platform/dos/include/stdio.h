// Buffered DOS text streams and formatted input and output of the DOS
// build. The streams are the run-time's own (platform/dos/libc/stream.h);
// they are opened with rtopen (platform/dos/libc/rt.h).
#ifndef KRONDAL_DOS_STDIO_H
#define KRONDAL_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

struct Stream;
typedef Stream FILE;

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2
#define BUFSIZ 256

extern FILE *stdin;
extern FILE *stdout;
extern FILE *stderr;

int fclose(FILE *f);
int setvbuf(FILE *f, char *buf, int mode, size_t size);
int fgetc(FILE *f);
int ungetc(int c, FILE *f);
int fputc(int c, FILE *f);
int fputs(const char *s, FILE *f);
int fseek(FILE *f, long off, int whence);
long ftell(FILE *f);
int feof(FILE *f);
int ferror(FILE *f);

int fprintf(FILE *f, const char *fmt, ...);
int snprintf(char *s, size_t n, const char *fmt, ...);
int vfprintf(FILE *f, const char *fmt, va_list ap);
int vsnprintf(char *s, size_t n, const char *fmt, va_list ap);
int fscanf(FILE *f, const char *fmt, ...);
int sscanf(const char *s, const char *fmt, ...);
int vfscanf(FILE *f, const char *fmt, va_list ap);
int vsscanf(const char *s, const char *fmt, va_list ap);

#endif
