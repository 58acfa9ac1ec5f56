// The scanf engine (see scan.h). Like the host's, it reads one character
// past a field and gives only that one back: what a field took before it
// failed stays taken. Numbers convert as strtol, strtoul and strtof or
// strtod take what was read, with 64-bit longs, as on the host.
#include "platform/dos/libc/scan.h"

#include <stdint.h>

#include "platform/dos/libc/decimal.h"

namespace {

// Converts input into arguments by walking the format and reading a Source through In, which holds
// the last character and the count for %n. rtvscan matches literals itself and hands each field to
// a helper, which takes its characters, gives back one it read too many, stores through dest
// unless that is null, and returns kDone, kMatch or kInput. The first result other than kDone ends
// the scan. White space in the format just sets a flag, acted on by the next literal or field or
// at the format's end.
const int kEnd = -1;

struct In {
    Source *s;
    int c;      // the last character read; kEnd once the input ended
    int32_t n;  // characters taken, for %n
};

// The end is sticky: once c is kEnd the source is not asked again, so callers may read on after
// it.
int inchar(In *in)
{
    if (in->c == kEnd)
        return kEnd;
    in->c = in->s->get(in->s);
    if (in->c != kEnd)
        in->n++;
    return in->c;
}

void unread(In *in, int c)
{
    if (c != kEnd) {
        in->s->unget(in->s, c);
        in->n--;
    }
}

int space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int digitval(int c, int base)
{
    int v = c >= '0' && c <= '9' ? c - '0' : lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10 : 99;
    return v < base ? v : -1;
}

// What a field did: stored, failed to match, or met the end of input.
enum { kDone, kMatch, kInput };

// The low bits of v are kept: -5 arrives as 2^64 - 5 and is -5 again in a signed type of any of
// these sizes.
void store(void *p, char len, uint64_t v)
{
    switch (len) {
    case 'H': *(signed char *)p = (signed char)v; break;
    case 'h': *(short *)p = (short)v; break;
    case 'l': *(long *)p = (long)v; break;
    case 'q':
    case 'L': *(long long *)p = (long long)v; break;
    default: *(int *)p = (int)v; break;
    }
}

int integer(In *in, int width, int base, int issigned, char len, void *dest)
{
    // A width below 0 is no limit and never counts down; a positive one still includes the
    // character in c until that is accepted.
    int c = inchar(in);
    if (c == kEnd)
        return kInput;
    int neg = 0, took = 0;
    if (c == '-' || c == '+') {
        neg = c == '-';
        if (width > 0)
            --width;
        c = inchar(in);
    }
    // A leading 0 already counts as a digit, so "0x" with nothing after it still stores 0. It also
    // settles base 0: 0x gives 16, a bare 0 gives 8.
    if (width != 0 && c == '0') {
        if (width > 0)
            --width;
        took = 1;
        c = inchar(in);
        if (width != 0 && lower(c) == 'x') {
            if (base == 0)
                base = 16;
            if (base == 16) {
                if (width > 0)
                    --width;
                c = inchar(in);
            }
        } else if (base == 0)
            base = 8;
    }
    if (base == 0)
        base = 10;
    // The largest value that may take one more digit without passing 2^64.
    uint64_t most = base == 16 ? 0x0FFFFFFFFFFFFFFFull : base == 8 ? 0x1FFFFFFFFFFFFFFFull : 1844674407370955161ull;
    // The last digit allowed when v equals most: 18446744073709551615 is 1844674407370955161
    // followed by a 5.
    int mostdig = base == 16 ? 15 : base == 8 ? 7 : 5;
    uint64_t v = 0;
    int over = 0;
    while (c != kEnd && width != 0) {
        int d = digitval(c, base);
        if (d < 0)
            break;
        if (v > most || (v == most && d > mostdig))
            over = 1;
        v = (base == 16 ? v << 4 : base == 8 ? v << 3 : (v << 3) + (v << 1)) + (uint64_t)d;
        took = 1;
        if (width > 0)
            --width;
        c = inchar(in);
    }
    // Comes before the test of took, so "-a" gives back the a while the '-' stays taken.
    unread(in, c);
    if (!took)
        return kMatch;
    const uint64_t top = (uint64_t)1 << 63;
    if (issigned) {
        // Clamps to the signed 64-bit range before store narrows: 9223372036854775808 becomes 2^63
        // - 1, whose low 32 bits a plain %d stores as -1. -2^63 itself passes.
        if (over || v > top || (!neg && v == top))
            v = neg ? top : top - 1;
        else if (neg)
            v = 0 - v;
    } else if (over)
        v = ~(uint64_t)0;
    else if (neg)
        v = 0 - v;
    if (dest)
        store(dest, len, v);
    return kDone;
}

// Reads the rest of a word after its first letter; kMatch when the input
// is not that word.
int word(In *in, int *width, const char *rest)
{
    for (; *rest; rest++) {
        // The width is tested before reading, so a field cut short fails without taking a
        // character beyond it; a wrong letter stays taken.
        if (*width == 0 || inchar(in) == kEnd || lower(in->c) != *rest)
            return kMatch;
        if (*width > 0)
            --*width;
    }
    return kDone;
}

int floating(In *in, int width, char len, void *dest)
{
    int c = inchar(in);
    // Unlike in integer, width now counts the characters that may follow the one in c.
    if (width > 0)
        --width;
    if (c == kEnd)
        return kInput;
    int neg = 0;
    if (c == '-' || c == '+') {
        neg = c == '-';
        if (width == 0 || inchar(in) == kEnd)
            return kMatch;
        c = in->c;
        if (width > 0)
            --width;
    }
    Dbits b = {0, 0};
    int single = len != 'l' && len != 'L';
    if (lower(c) == 'n') {
        if (word(in, &width, "an") != kDone)
            return kMatch;
        b = single ? Dbits{0x7FC00000u, 0} : Dbits{0, 0x7FF80000u};
    } else if (lower(c) == 'i') {
        if (word(in, &width, "nf") != kDone)
            return kMatch;
        // "inf" may end here or go on to "infinity", and an i commits to the long form: "infix"
        // fails with its letters taken. Any other character is given back.
        if (width != 0 && inchar(in) != kEnd) {
            if (lower(in->c) == 'i') {
                if (width > 0)
                    --width;
                if (word(in, &width, "nity") != kDone)
                    return kMatch;
            } else
                unread(in, in->c);
        }
        b = single ? Dbits{0x7F800000u, 0} : Dbits{0, 0x7FF00000u};
    } else {
        Decimal d;
        decstart(&d);
        int gote = 0, afterexp = 0;
        if (width != 0 && c == '0') {
            c = inchar(in);
            if (width > 0)
                --width;
            if (width != 0 && lower(c) == 'x') {
                d.hex = 1;
                c = inchar(in);
                if (width > 0)
                    --width;
            } else
                decdigit(&d, '0');
        }
        for (;;) {
            // In hex the letters are digits until the exponent, so e is a digit there and p opens
            // the exponent.
            if ((c >= '0' && c <= '9') || (d.hex && !gote && digitval(c, 16) >= 0)) {
                if (gote)
                    decexpdigit(&d, (char)c);
                else
                    decdigit(&d, (char)c);
                afterexp = 0;
            } else if (afterexp && (c == '-' || c == '+')) {
                // A sign is taken just straight after the exponent letter; afterexp drops at the
                // next digit or sign.
                d.expneg = c == '-';
                afterexp = 0;
            } else if (d.any && !gote && lower(c) == (d.hex ? 'p' : 'e')) {
                // Needs a digit before it. "1e" with no exponent digits still ends as a number,
                // with the e taken.
                gote = afterexp = 1;
            } else if (!d.point && !gote && c == '.') {
                d.point = 1;
            } else {
                unread(in, c);
                break;
            }
            if (width == 0 || inchar(in) == kEnd)
                break;
            c = in->c;
            if (width > 0)
                --width;
        }
        // "0x" and a point read as 0; "0x" alone, or no digit at all, is none.
        if (d.hex ? !d.any && !d.point : !d.any)
            return kMatch;
        b = decbits(&d, neg, single);
        // decbits has been given the sign, so the step below is left to inf and nan.
        neg = 0;
    }
    if (neg) {
        if (single)
            b.lo |= 0x80000000u;
        else
            b.hi |= 0x80000000u;
    }
    if (!dest)
        return kDone;
    if (len == 'L') {
        double v;
        __builtin_memcpy(&v, &b, sizeof v);
        *(long double *)dest = v;
    } else if (single)
        __builtin_memcpy(dest, &b.lo, 4);
    else
        __builtin_memcpy(dest, &b, 8);
    return kDone;
}

int characters(In *in, int width, char *dest)
{
    // Without a width %c takes one character. Input that ends after at least one still counts as
    // done, and no NUL is added.
    if (width < 0)
        width = 1;
    int c = inchar(in);
    if (c == kEnd)
        return kInput;
    do {
        if (dest)
            *dest++ = (char)in->c;
    } while (--width > 0 && inchar(in) != kEnd);
    return kDone;
}

// rtvscan has skipped white space, so the first character is part of the word. dest needs room for
// width characters and the NUL.
int text(In *in, int width, char *dest)
{
    int c = inchar(in);
    if (c == kEnd)
        return kInput;
    do {
        if (space(in->c)) {
            unread(in, in->c);
            break;
        }
        if (dest)
            *dest++ = (char)in->c;
    } while ((width <= 0 || --width > 0) && inchar(in) != kEnd);
    if (dest)
        *dest = 0;
    return kDone;
}

void skipspace(In *in)
{
    int c;
    do
        c = inchar(in);
    while (space(c));
    unread(in, c);
}

// source must stay first, since strget and strunget cast the Source pointer back to a Str.
struct Str {
    Source source;
    const char *p;
};

int strget(Source *s)
{
    Str *t = (Str *)s;
    // Through unsigned char a byte of 0xFF gives 255 and not kEnd. At the NUL p stays put, so the
    // end repeats.
    return *t->p ? (unsigned char)*t->p++ : kEnd;
}

void strunget(Source *s, int)
{
    ((Str *)s)->p--;
}

}  // namespace

int rtvscan(Source *s, const char *fmt, va_list ap)
{
    In in = {s, 0, 0};
    int done = 0, skip = 0;
    va_list args;
    va_copy(args, ap);
    const char *f = fmt;
    int r = kDone;
    while (*f && r == kDone) {
        char fc = *f++;
        if (fc != '%') {
            if (space(fc)) {
                skip = 1;
                continue;
            }
            int c = inchar(&in);
            if (c == kEnd) {
                r = kInput;
                break;
            }
            if (skip) {
                while (space(c))
                    if ((c = inchar(&in)) == kEnd)
                        break;
                skip = 0;
                if (c == kEnd) {
                    r = kInput;
                    break;
                }
            }
            if (c != fc) {
                unread(&in, c);
                r = kMatch;
            }
            continue;
        }
        int suppress = 0, width = 0;
        char len = 0;
        if (*f == '*') {
            suppress = 1;
            f++;
        }
        while (*f >= '0' && *f <= '9')
            width = width * 10 + *f++ - '0';
        if (*f == 'h' || *f == 'l') {
            len = *f++;
            if (*f == len) {
                len = len == 'h' ? 'H' : 'q';
                f++;
            }
        } else if (*f == 'L' || *f == 'q' || *f == 'j' || *f == 'z' || *f == 't') {
            len = *f == 'j' || *f == 'q' ? 'q' : *f == 'z' || *f == 't' ? 'l' : 'L';
            f++;
        }
        fc = *f;
        if (!fc) {
            r = kMatch;
            break;
        }
        f++;
        // From here -1 means no limit, since integer and floating take 0 as a width used up.
        if (width == 0)
            width = -1;
        // c, [ and n keep leading white space unless the format had some before them. The
        // character that ends it is given back for the helper to read anew.
        if (skip || (fc != '[' && fc != 'c' && fc != 'n')) {
            int c;
            do
                c = inchar(&in);
            while (space(c));
            if (c == kEnd) {
                r = kInput;
                break;
            }
            unread(&in, c);
            skip = 0;
        }
        // Suppressed fields and %% take no argument; reading one would shift those after it.
        void *dest = suppress || fc == '%' ? 0 : va_arg(args, void *);
        switch (fc) {
        case '%': {
            int c = inchar(&in);
            if (c == kEnd)
                r = kInput;
            else if (c != '%') {
                unread(&in, c);
                r = kMatch;
            }
            continue;
        }
        case 'n':
            if (dest)
                store(dest, len, (uint64_t)(int64_t)in.n);
            // Goes around the count below, so %n does not add to the result.
            continue;
        case 'c': r = characters(&in, width, (char *)dest); break;
        case 's': r = text(&in, width, (char *)dest); break;
        case 'd': r = integer(&in, width, 10, 1, len, dest); break;
        case 'i': r = integer(&in, width, 0, 1, len, dest); break;
        case 'u': r = integer(&in, width, 10, 0, len, dest); break;
        case 'x':
        case 'X': r = integer(&in, width, 16, 0, len, dest); break;
        case 'o': r = integer(&in, width, 8, 0, len, dest); break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': r = floating(&in, width, len, dest); break;
        default: r = kMatch; break;
        }
        if (r == kDone && dest)
            done++;
    }
    if (r == kDone && skip)
        skipspace(&in);
    va_end(args);
    // "%d %d" on "5" gives 1 and on empty input -1; a mismatch before the first store gives 0.
    return r == kInput && done == 0 ? -1 : done;
}

int rtvsscanf(const char *str, const char *fmt, va_list ap)
{
    Str s = {{strget, strunget}, str};
    return rtvscan(&s.source, fmt, ap);
}
