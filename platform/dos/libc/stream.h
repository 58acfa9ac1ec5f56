// The DOS run-time's buffered text streams over DOS handles. The buffer
// holds raw bytes: for reading, what DOS gave and the program has not
// taken; for writing, what goes to DOS at the next flush. The text-mode
// rules are those of platform/textrules.h. The C names (fgetc, fprintf,
// ...) are thin wrappers in stdio.cpp.
#ifndef KRONDAL_DOS_STREAM_H
#define KRONDAL_DOS_STREAM_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

struct Stream {
    int16_t fd;      // DOS handle; -1: the record is free
    uint8_t flags;   // the k... bits below
    uint8_t state;   // kIdle, kReading or kWriting
    char *buf;
    uint16_t size;
    uint16_t pos;    // reading: buf[pos..len) not yet taken
    uint16_t len;    // writing: buf[0..len) not yet written
    int16_t back;    // the character ungetc gave back; -1: none
    char one[2];     // the buffer when unbuffered: a CR and the byte after it
};

const uint8_t kCanRead = 1, kCanWrite = 2, kAppend = 4, kUnbuf = 8, kEof = 16, kErr = 32,
              kEnded = 64;  // reading met the final Ctrl-Z
const uint8_t kIdle = 0, kReading = 1, kWriting = 2;

// Standard input, output and error: the console, DOS handles 0, 1 and 2.
// Output is written out at the end of every call.
extern Stream rtcon[3];

Stream *rtopen(const char *name, const char *mode);
void rtflush(void);
int rtclose(Stream *f);
int rtflushone(Stream *f);
int rtsetvbuf(Stream *f, char *buf, int mode, size_t size);
int rtgetc(Stream *f);
int rtungetc(int c, Stream *f);
// Writes the program's bytes p[0..n); 0, or -1 when the stream failed.
int rtwrite(Stream *f, const char *p, int n);
// The end of a call that wrote: an unbuffered stream writes out.
int rtdone(Stream *f);
int rtseek(Stream *f, int32_t off, int whence);
int32_t rttell(Stream *f);
int rtvprintf(Stream *f, const char *fmt, va_list ap);
int rtvscanf(Stream *f, const char *fmt, va_list ap);

#endif
