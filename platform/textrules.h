// DOS text mode, the rules alone: what reading gives for the raw bytes of
// a file, what writing puts for the program's bytes, where the end before
// a final Ctrl-Z is (appending starts there) and which open modes there are.
// Freestanding, so the DOS run-time's streams and the POSIX wrappers of
// platform/textmode.h follow the same rules.
#ifndef KRONDAL_TEXTRULES_H
#define KRONDAL_TEXTRULES_H

#include <stddef.h>

namespace textmode {

constexpr char kCtrlZ = 0x1A;

// decode's result for a Ctrl-Z amid the file: its one raw byte gives nothing.
constexpr int kPassed = -2;

// The next byte reading gives from the raw bytes at hand raw[0..n), n >= 1.
// Sets *out and returns how many raw bytes it took (1, or 2 for CR LF).
// A Ctrl-Z ends the file only as its last byte (0 then, for good): one
// amid the file, as a copy or an editor leaves it with text appended
// after it, is passed over (kPassed), so that nothing after it is out of
// sight. -1 when raw[0] is a CR or a Ctrl-Z that is the last byte at
// hand: the caller gets the byte after it (if the file has one) and asks
// again; `last` says the file has no more.
inline int decode(const char *raw, size_t n, bool last, char *out)
{
    if (raw[0] == kCtrlZ) {
        if (n >= 2) return kPassed;
        return last ? 0 : -1;
    }
    if (raw[0] == '\r') {
        if (n < 2 && !last) return -1;
        if (n >= 2 && raw[1] == '\n') {
            *out = '\n';
            return 2;
        }
    }
    *out = raw[0];
    return 1;
}

// The raw bytes writing puts for the program's byte c (CR LF for an LF);
// returns how many, 1 or 2.
inline int encode(char c, char *raw)
{
    int n = 0;
    if (c == '\n') raw[n++] = '\r';
    raw[n++] = c;
    return n;
}

inline size_t rawsize(char c) { return c == '\n' ? 2 : 1; }

// How many of the program's bytes buf[0..size) reached the file whole
// when only `put` raw bytes of their encoding did.
inline size_t covered(const char *buf, size_t size, size_t put)
{
    size_t done = 0, rawdone = 0;
    while (done < size && rawdone + rawsize(buf[done]) <= put) rawdone += rawsize(buf[done++]);
    return done;
}

// The end as DOS programs see it, from the file's size and its last byte:
// before a Ctrl-Z that ends the file. Appending starts there.
template <class Off>
inline Off end(Off size, char last)
{
    return size > 0 && last == kCtrlZ ? size - 1 : size;
}

// An open mode: "r", "w", "a", each with "+" and "t" allowed; binary
// streams are not offered.
struct Access {
    char kind = 0;  // 'r', 'w' or 'a'; 0: not a mode offered
    bool plus = false;
    bool reads() const { return kind == 'r' || plus; }
    bool writes() const { return kind != 'r' || plus; }
};

inline Access access(const char *mode)
{
    Access a;
    char kind = mode[0];
    if (kind != 'r' && kind != 'w' && kind != 'a') return a;
    for (const char *c = mode + 1; *c; ++c) {
        if (*c == '+') a.plus = true;
        else if (*c != 't') return a;
    }
    a.kind = kind;
    return a;
}

}  // namespace textmode

#endif
