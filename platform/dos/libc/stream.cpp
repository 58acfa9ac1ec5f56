// The DOS run-time's text streams (see stream.h).
#include "platform/dos/libc/stream.h"

#include "platform/dos/libc/doshandle.h"
#include "platform/dos/libc/format.h"
#include "platform/dos/libc/scan.h"
#include "platform/textrules.h"

namespace {

// Turns the program's text into the raw bytes of DOS files and back, through one small buffer per
// stream that serves reading or writing, not both at once. rtgetc fills it with refill and decodes
// from it; rtwrite encodes into it and writeout empties it. A change of direction or a move goes
// through settle, which first puts DOS's handle where the program believes it is. Formatted output
// and input pass through the same rtwrite and rtgetc, so they share the stream's flags, buffer and
// pushed-back character.
const int kFiles = 4;        // the program has two files open at most
const int kFileBuf = 256;
const int kConBuf = 128;     // a DOS console line

char conin[kConBuf], conout[64], conerr[64];
char filebuf[kFiles][kFileBuf];
Stream files[kFiles] = {
    {-1, 0, 0, filebuf[0], kFileBuf, 0, 0, -1, {0, 0}},
    {-1, 0, 0, filebuf[1], kFileBuf, 0, 0, -1, {0, 0}},
    {-1, 0, 0, filebuf[2], kFileBuf, 0, 0, -1, {0, 0}},
    {-1, 0, 0, filebuf[3], kFileBuf, 0, 0, -1, {0, 0}},
};

// Where DOS's handle is now; -1 when DOS cannot tell.
int32_t here(Stream *f)
{
    uint32_t pos;
    return hseek((uint16_t)f->fd, 1, 0, &pos) ? -1 : (int32_t)pos;
}

// The end as DOS programs see it: before a Ctrl-Z that ends the file.
int32_t textend(Stream *f)
{
    // Both seeks move DOS's handle, so a caller must seek to an absolute place afterwards, as
    // writeout and rtseek do.
    uint32_t size, at;
    if (hseek((uint16_t)f->fd, 2, 0, &size))
        return -1;
    char last = 0;
    uint16_t got;
    if (size > 0 && (hseek((uint16_t)f->fd, 0, (int32_t)size - 1, &at) ||
                     hread((uint16_t)f->fd, &last, 1, &got) || got != 1))
        last = 0;
    return textmode::end((int32_t)size, last);
}

int writeout(Stream *f)
{
    if (f->state != kWriting || f->len == 0)
        return 0;
    uint16_t n = f->len, put = 0;
    // Emptied before the write is tried: bytes that fail to go out are dropped, and rtwrite can go
    // on filling from 0 without passing the end of the buffer.
    f->len = 0;
    uint32_t at;
    // An appending stream looks for the end anew at each flush, so the new text starts over a
    // final Ctrl-Z and not behind it.
    if (f->flags & kAppend) {
        int32_t end = textend(f);
        if (end < 0 || hseek((uint16_t)f->fd, 0, end, &at)) {
            f->flags |= kErr;
            return -1;
        }
    }
    // DOS writes what fits on the disk and says how much that was.
    if (hwrite((uint16_t)f->fd, f->buf, n, &put) || put != n) {
        f->flags |= kErr;
        return -1;
    }
    return 0;
}

// Brings DOS's handle to the program's place and empties the buffer, so
// that the stream may turn from reading to writing or move.
int settle(Stream *f)
{
    int r = 0;
    if (f->state == kWriting)
        r = writeout(f);
    else if (f->state == kReading) {
        // DOS has read further than the program has taken. With len 256 and pos 100 the handle
        // goes back 156 bytes, or 157 when a character was pushed back.
        int32_t ahead = f->len - f->pos + (f->back >= 0 ? 1 : 0);
        uint32_t at;
        if (ahead && hseek((uint16_t)f->fd, 1, -ahead, &at))
            r = -1;
    }
    f->pos = f->len = 0;
    f->back = -1;
    f->state = kIdle;
    return r;
}

// More raw bytes after those not yet taken: the count, 0 at the end of
// the file, -1 when DOS failed.
int refill(Stream *f)
{
    // Unread bytes move to the front to make room, so pos changes and pointers into the buffer
    // must be worked out again. A full buffer would leave no room, and the read of 0 bytes would
    // look like the end of the file.
    uint16_t keep = (uint16_t)(f->len - f->pos);
    for (uint16_t i = 0; i < keep; i++)
        f->buf[i] = f->buf[f->pos + i];
    f->pos = 0;
    f->len = keep;
    uint16_t got;
    if (hread((uint16_t)f->fd, f->buf + keep, (uint16_t)(f->size - keep), &got))
        return -1;
    f->len = (uint16_t)(keep + got);
    return got;
}

int fail(Stream *f)
{
    f->flags |= kErr;
    return -1;
}

// The sink must stay the first member: the formatter hands back only a Sink pointer, which
// streamput casts to the whole record.
struct StreamSink {
    Sink sink;
    Stream *f;
};

int streamput(Sink *s, const char *p, int n)
{
    return rtwrite(((StreamSink *)s)->f, p, n);
}

struct StreamSource {
    Source source;
    Stream *f;
};

int streamget(Source *s)
{
    return rtgetc(((StreamSource *)s)->f);
}

void streamunget(Source *s, int c)
{
    rtungetc(c, ((StreamSource *)s)->f);
}

}  // namespace

// The output streams are marked unbuffered yet have 64 bytes each, so a call's output gathers
// there and rtdone sends it in few DOS writes.
Stream rtcon[3] = {
    {0, kCanRead, 0, conin, kConBuf, 0, 0, -1, {0, 0}},
    {1, kCanWrite | kUnbuf, 0, conout, sizeof conout, 0, 0, -1, {0, 0}},
    {2, kCanWrite | kUnbuf, 0, conerr, sizeof conerr, 0, 0, -1, {0, 0}},
};

static uint16_t openerr;

uint16_t rtopenerr(void)
{
    return openerr;
}

Stream *rtopen(const char *name, const char *mode)
{
    textmode::Access a = textmode::access(mode);
    if (!a.kind) {
        openerr = 1;
        return 0;
    }
    // A free record is found before DOS is asked, so a full table neither creates nor empties a
    // file.
    Stream *f = 0;
    for (int i = 0; i < kFiles && !f; i++)
        if (files[i].fd < 0)
            f = &files[i];
    if (!f) {
        openerr = 4;
        return 0;
    }
    uint16_t h;
    uint8_t cf;
    // Appending opens for reading too, because textend has to read the file's last byte.
    if (a.kind == 'r')
        cf = hopen(name, a.plus ? kReadWrite : kRead, &h);
    else if (a.kind == 'w')
        cf = hcreate(name, &h);
    else if ((cf = hopen(name, kReadWrite, &h)))
        cf = hcreate(name, &h);
    if (cf) {
        openerr = h;  // AX holds the error code when the carry is set
        return 0;
    }
    f->fd = (int16_t)h;
    f->flags = (uint8_t)((a.reads() ? kCanRead : 0) | (a.writes() ? kCanWrite : 0) |
                         (a.kind == 'a' ? kAppend : 0));
    f->state = kIdle;
    f->buf = filebuf[f - files];
    f->size = kFileBuf;
    f->pos = f->len = 0;
    f->back = -1;
    return f;
}

int rtflushone(Stream *f)
{
    return writeout(f) ? -1 : 0;
}

void rtflush(void)
{
    for (int i = 0; i < kFiles; i++)
        if (files[i].fd >= 0)
            writeout(&files[i]);
    writeout(&rtcon[1]);
    writeout(&rtcon[2]);
}

int rtclose(Stream *f)
{
    int r = writeout(f);
    if (hclose((uint16_t)f->fd))
        r = -1;
    f->fd = -1;
    f->flags = 0;
    f->state = kIdle;
    return r ? -1 : 0;
}

int rtsetvbuf(Stream *f, char *buf, int mode, size_t size)
{
    // pos and len describe the old buffer, so it is written out or given back to DOS before
    // another takes its place.
    settle(f);
    if (mode == 2) {  // _IONBF
        f->flags |= kUnbuf;
        f->buf = f->one;
        f->size = sizeof f->one;
    } else {
        f->flags &= (uint8_t)~kUnbuf;
        // Two bytes are the least that work: one character can encode to two, and a CR has to wait
        // beside the byte after it.
        if (buf && size >= 2) {
            f->buf = buf;
            f->size = size > 0xFFFF ? 0xFFFF : (uint16_t)size;
        }
    }
    return 0;
}

int rtgetc(Stream *f)
{
    if (f->back >= 0) {
        int c = f->back;
        f->back = -1;
        return c;
    }
    if (!(f->flags & kCanRead))
        return fail(f);
    if (f->state == kWriting && settle(f))
        return fail(f);
    f->state = kReading;
    // rtungetc clears kEof but not kEnded, so after a pushed-back character is taken, a stream
    // that met its Ctrl-Z ends again without asking DOS.
    if (f->flags & (kEof | kEnded)) {
        f->flags |= kEof;
        return -1;
    }
    for (;;) {
        if (f->pos == f->len) {
            int n = refill(f);
            if (n < 0)
                return fail(f);
            if (n == 0) {
                f->flags |= kEof;
                return -1;
            }
        }
        char c = 0;
        int k = textmode::decode(f->buf + f->pos, f->len - f->pos, false, &c);
        if (k == -1) {  // a CR or a Ctrl-Z is the last byte at hand: the next one decides
            int n = refill(f);
            if (n < 0)
                return fail(f);
            // With n 0 no byte can follow, and decode is told to settle the last one as it stands.
            k = textmode::decode(f->buf + f->pos, f->len - f->pos, n == 0, &c);
        }
        if (k == 0) {
            f->flags |= kEnded | kEof;
            return -1;
        }
        if (k == textmode::kPassed) {
            f->pos++;
            continue;
        }
        f->pos = (uint16_t)(f->pos + k);
        return (unsigned char)c;
    }
}

int rtungetc(int c, Stream *f)
{
    if (c < 0 || f->back >= 0)
        return -1;
    f->back = (int16_t)(unsigned char)c;
    f->flags &= (uint8_t)~kEof;
    return f->back;
}

int rtwrite(Stream *f, const char *p, int n)
{
    if (!(f->flags & kCanWrite))
        return fail(f);
    if (f->state == kReading && settle(f))
        return fail(f);
    f->state = kWriting;
    int r = 0;
    for (int i = 0; i < n; i++) {
        char raw[2];
        int k = textmode::encode(p[i], raw);
        // With size 256 and len 255, a two-byte code would need 257, so the buffer goes out first
        // and the pair stays together.
        if (f->len + k > f->size && writeout(f))
            r = -1;
        for (int j = 0; j < k; j++)
            f->buf[f->len++] = raw[j];
    }
    return r;
}

int rtdone(Stream *f)
{
    return f->flags & kUnbuf ? writeout(f) : 0;
}

int rtseek(Stream *f, int32_t off, int whence)
{
    // Taken before settle, which clears the counts and the pushed-back character that rttell
    // reckons with.
    int32_t now = whence == 1 ? rttell(f) : 0;
    if (settle(f))
        return fail(f);
    int32_t base = whence == 0 ? 0 : whence == 1 ? now : textend(f);
    uint32_t at;
    if (base < 0 || base + off < 0 || hseek((uint16_t)f->fd, 0, base + off, &at))
        return -1;
    f->flags &= (uint8_t)~(kEof | kEnded);
    return 0;
}

int32_t rttell(Stream *f)
{
    int32_t pos = here(f);
    if (pos < 0)
        return -1;
    if (f->state == kWriting)
        return pos + f->len;
    // With DOS at 512, len 256 and pos 100, the program is at 356, or 355 with a character pushed
    // back.
    if (f->state == kReading)
        return pos - (f->len - f->pos) - (f->back >= 0 ? 1 : 0);
    return pos;
}

int rtvprintf(Stream *f, const char *fmt, va_list ap)
{
    StreamSink s = {{streamput}, f};
    int n = rtvfmt(&s.sink, fmt, ap);
    if (rtdone(f))
        n = -1;
    return n;
}

int rtvscanf(Stream *f, const char *fmt, va_list ap)
{
    StreamSource s = {{streamget, streamunget}, f};
    return rtvscan(&s.source, fmt, ap);
}
