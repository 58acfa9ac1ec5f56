// The printf engine (see format.h). Numbers are made into a small buffer
// and sent with their padding; %f digits come from fixed.h one by one.
#include "platform/dos/libc/format.h"

#include <stdint.h>

#include "platform/dos/libc/bignum.h"
#include "platform/dos/libc/fixed.h"

namespace {

// Turns a format and its arguments into bytes for a Sink. rtvfmt sends the literal runs and hands
// each '%' to directive, which fills a Directive and picks the routine for its letter. A padded
// body goes out between head and tail, and head needs its length before the first byte is sent.
// Output passes through emit, which keeps the running total and the failure mark in Out;
// rtvsnprintf runs the same engine over a Sink that fills a bounded buffer.
struct Out {
    Sink *s;
    int total;
    int bad;
};

// Once the sink has failed it is not called again, yet total still grows; rtvfmt turns the mark
// into -1 at the end. Callers may pass empty prefixes and bodies, since an n of zero or less does
// nothing.
void emit(Out *o, const char *p, int n)
{
    if (n <= 0)
        return;
    if (!o->bad && o->s->put(o->s, p, n) != 0)
        o->bad = 1;
    o->total += n;
}

void fill(Out *o, char c, int n)
{
    char run[16];
    for (int i = 0; i < 16; i++)
        run[i] = c;
    for (; n > 0; n -= 16)
        emit(o, run, n < 16 ? n : 16);
}

// One conversion directive of a format: its flags, width, precision, length and letter.
struct Directive {
    int left, plus, space, alt, zero;
    int width;  // 0: none
    int prec;   // -1: none
    char len;   // 'H' hh, 'h', 'l', 'q' ll and j, 'z', 't', 'L', 0
    char conv;
};

// A field is its padding, a sign or prefix, zeros and a body of blen
// bytes that the caller sends between head and tail.
int head(Out *o, const Directive *sp, const char *pre, int prelen, int zeros, int blen)
{
    // With width 8, a '-' and two digits, len is 3 and padn 5: spaces go before the sign, zeros
    // after it, and with left set tail sends the 5 spaces instead.
    int len = prelen + zeros + blen;
    int padn = sp->width > len ? sp->width - len : 0;
    if (!sp->left && !sp->zero)
        fill(o, ' ', padn);
    emit(o, pre, prelen);
    if (!sp->left && sp->zero)
        fill(o, '0', padn);
    fill(o, '0', zeros);
    return padn;
}

void tail(Out *o, const Directive *sp, int padn)
{
    if (sp->left)
        fill(o, ' ', padn);
}

void field(Out *o, const Directive *sp, const char *pre, int prelen, const char *body, int blen)
{
    int padn = head(o, sp, pre, prelen, 0, blen);
    emit(o, body, blen);
    tail(o, sp, padn);
}

// Digits of v in base, at the end of buf[24]; their count.
int digits(uint64_t v, int base, int upper, char *end)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    Big b;
    bigset(&b, (uint32_t)(v >> 32), (uint32_t)v);
    int n = 0;
    // Each division yields the lowest digit left, hence the filling from the end. The longest
    // result, 22 octal digits, fits the caller's 24 bytes; no NUL is added.
    while (b.n) {
        *--end = set[bigdiv(&b, (uint16_t)base)];
        n++;
    }
    return n;
}

void integer(Out *o, Directive sp, uint64_t mag, int neg)
{
    char buf[24];
    char *end = buf + sizeof buf;
    int base = sp.conv == 'o' ? 8 : sp.conv == 'x' || sp.conv == 'X' || sp.conv == 'p' ? 16 : 10;
    int n = digits(mag, base, sp.conv == 'X', end);
    int signed_ = sp.conv == 'd' || sp.conv == 'i';
    char pre[2];
    int prelen = 0;
    if (neg)
        pre[prelen++] = '-';
    else if (signed_ && sp.plus)
        pre[prelen++] = '+';
    else if (signed_ && sp.space)
        pre[prelen++] = ' ';
    if ((sp.alt && mag && (sp.conv == 'x' || sp.conv == 'X')) || sp.conv == 'p') {
        pre[prelen++] = '0';
        pre[prelen++] = sp.conv == 'X' ? 'X' : 'x';
    }
    // Without a precision a value of 0 still shows one digit, made as a filling zero; with
    // precision 0 it shows none. %.5d of 42 has n 2 and gets 3 zeros, 00042.
    int least = sp.prec < 0 ? 1 : sp.prec;  // the digits there must be
    int zeros = least > n ? least - n : 0;
    // Octal '#' asks for a leading 0 and adds one just when the precision has not: 8 becomes 010,
    // while %#.4o gives 0010 with nothing added.
    if (sp.conv == 'o' && sp.alt && zeros == 0 && (n == 0 || end[-n] != '0'))
        zeros = 1;
    if (sp.prec >= 0)
        sp.zero = 0;
    int padn = head(o, &sp, pre, prelen, zeros, n);
    emit(o, end - n, n);
    tail(o, &sp, padn);
}

void fixedpoint(Out *o, Directive sp, double v)
{
    Dbits b;
    __builtin_memcpy(&b, &v, sizeof b);
    char pre[1];
    int prelen = 0;
    if (dblneg(b))
        pre[prelen++] = '-';
    else if (sp.plus)
        pre[prelen++] = '+';
    else if (sp.space)
        pre[prelen++] = ' ';
    int kind = dblkind(b);
    if (kind) {
        const char *word = kind == 1 ? (sp.conv == 'F' ? "INF" : "inf") : (sp.conv == 'F' ? "NAN" : "nan");
        sp.zero = 0;
        field(o, &sp, pre, prelen, word, 3);
        return;
    }
    int prec = sp.prec < 0 ? 6 : sp.prec;
    Fixed x;
    // Must come before head: rounding can lengthen the integer part, as 9.99 at one digit becomes
    // 10.0, and the padding is worked out from x.ilen.
    fixstart(&x, b, prec);
    int point = prec > 0 || sp.alt;
    int padn = head(o, &sp, pre, prelen, 0, x.ilen + point + prec);
    emit(o, x.idig, x.ilen);
    if (point)
        emit(o, ".", 1);
    char run[16];
    for (int done = 0; done < prec;) {
        int n = 0;
        while (n < 16 && done < prec) {
            run[n++] = fixnext(&x);
            done++;
        }
        emit(o, run, n);
    }
    tail(o, &sp, padn);
}

void text(Out *o, Directive sp, const char *s)
{
    // A null string is shown as (null) just when the precision leaves room for its 6 characters,
    // and is never cut short.
    if (!s)
        s = sp.prec < 0 || sp.prec >= 6 ? "(null)" : "";
    int n = 0;
    // The precision is tested before s[n] is read, so an array of prec bytes needs no NUL.
    while ((sp.prec < 0 || n < sp.prec) && s[n])
        n++;
    sp.zero = 0;
    field(o, &sp, "", 0, s, n);
}

// hh and h arguments arrive promoted to int, so they are read as int and then narrowed: %hhd of
// 300 gives 44. The list comes by pointer so that the caller sees it move on.
int64_t sarg(char len, va_list *ap)
{
    switch (len) {
    case 'H': return (signed char)va_arg(*ap, int);
    case 'h': return (short)va_arg(*ap, int);
    case 'l': return va_arg(*ap, long);
    case 'q':
    case 'L': return va_arg(*ap, long long);
    case 'z':
    case 't': return va_arg(*ap, ptrdiff_t);
    default: return va_arg(*ap, int);
    }
}

uint64_t uarg(char len, va_list *ap)
{
    switch (len) {
    case 'H': return (unsigned char)va_arg(*ap, unsigned);
    case 'h': return (unsigned short)va_arg(*ap, unsigned);
    case 'l': return va_arg(*ap, unsigned long);
    case 'q':
    case 'L': return va_arg(*ap, unsigned long long);
    case 'z':
    case 't': return va_arg(*ap, size_t);
    default: return va_arg(*ap, unsigned);
    }
}

void count(char len, va_list *ap, int total)
{
    switch (len) {
    case 'H': *va_arg(*ap, signed char *) = (signed char)total; break;
    case 'h': *va_arg(*ap, short *) = (short)total; break;
    case 'l': *va_arg(*ap, long *) = total; break;
    case 'q': *va_arg(*ap, long long *) = total; break;
    default: *va_arg(*ap, int *) = total; break;
    }
}

int number(const char **f)
{
    int n = 0;
    while (**f >= '0' && **f <= '9')
        n = n * 10 + *(*f)++ - '0';
    return n;
}

// One directive after its '%'; *f moves past it. 0 when it is not one
// this engine knows, which is then printed as it stands.
int directive(Out *o, const char **f, va_list *ap)
{
    Directive sp = {0, 0, 0, 0, 0, 0, -1, 0, 0};
    for (;; ++*f) {
        char c = **f;
        if (c == '-') sp.left = 1;
        else if (c == '+') sp.plus = 1;
        else if (c == ' ') sp.space = 1;
        else if (c == '#') sp.alt = 1;
        else if (c == '0') sp.zero = 1;
        else break;
    }
    if (**f == '*') {
        ++*f;
        sp.width = va_arg(*ap, int);
        if (sp.width < 0) {
            sp.left = 1;
            sp.width = -sp.width;
        }
    } else
        sp.width = number(f);
    if (**f == '.') {
        ++*f;
        if (**f == '*') {
            ++*f;
            sp.prec = va_arg(*ap, int);
            if (sp.prec < 0)
                sp.prec = -1;
        } else
            sp.prec = number(f);
    }
    char c = *(*f)++;
    if (c == 'h' || c == 'l') {
        sp.len = c;
        if (**f == c) {
            sp.len = c == 'h' ? 'H' : 'q';
            ++*f;
        }
        c = *(*f)++;
    } else if (c == 'j' || c == 'q' || c == 'z' || c == 't' || c == 'L') {
        sp.len = c == 'j' ? 'q' : c;
        c = *(*f)++;
    }
    // Waits until the width is read, since a negative '*' width also sets left.
    if (sp.left)
        sp.zero = 0;
    sp.conv = c;
    switch (c) {
    case 'd':
    case 'i': {
        int64_t v = sarg(sp.len, ap);
        // Negating in unsigned arithmetic gives the lowest value its right magnitude, 2^63, where
        // -v would overflow.
        integer(o, sp, v < 0 ? 0 - (uint64_t)v : (uint64_t)v, v < 0);
        return 1;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': integer(o, sp, uarg(sp.len, ap), 0); return 1;
    case 'p': {
        void *p = va_arg(*ap, void *);
        if (!p) {
            sp.zero = 0;
            field(o, &sp, "", 0, "(nil)", 5);
        } else
            integer(o, sp, (uintptr_t)p, 0);
        return 1;
    }
    case 'c': {
        char ch = (char)va_arg(*ap, int);
        sp.zero = 0;
        field(o, &sp, "", 0, &ch, 1);
        return 1;
    }
    case 's': text(o, sp, va_arg(*ap, const char *)); return 1;
    case 'f':
    case 'F': fixedpoint(o, sp, sp.len == 'L' ? (double)va_arg(*ap, long double) : va_arg(*ap, double)); return 1;
    case 'n': count(sp.len, ap, o->total); return 1;
    case '%': emit(o, "%", 1); return 1;
    // Steps back onto the NUL so that rtvfmt's loop ends there instead of running past the format.
    case 0: --*f; return 0;
    default: return 0;
    }
}

// sink must stay the first member, because bufput casts the Sink pointer it gets back to a Buf.
struct Buf {
    Sink sink;
    char *p;
    size_t room;  // bytes that may still go in, the NUL kept aside
};

// Bytes that do not fit are dropped but still reported as sent, so total comes out as the length
// of the whole text.
int bufput(Sink *s, const char *p, int n)
{
    Buf *b = (Buf *)s;
    for (int i = 0; i < n && b->room; i++, b->room--)
        *b->p++ = p[i];
    return 0;
}

}  // namespace

int rtvfmt(Sink *s, const char *fmt, va_list ap)
{
    Out o = {s, 0, 0};
    // The copy is a true va_list object whose address can go to directive; the parameter itself
    // may have decayed to a pointer where va_list is an array type.
    va_list args;
    va_copy(args, ap);
    const char *f = fmt;
    while (*f) {
        const char *lit = f;
        while (*f && *f != '%')
            f++;
        emit(&o, lit, (int)(f - lit));
        if (!*f)
            break;
        const char *start = f++;
        if (!directive(&o, &f, &args))
            emit(&o, start, (int)(f - start));
    }
    va_end(args);
    return o.bad ? -1 : o.total;
}

int rtvsnprintf(char *buf, size_t n, const char *fmt, va_list ap)
{
    // With n 4, "hello" leaves "hel" and a NUL and returns 5. With n 0 buf is not touched.
    Buf b = {{bufput}, buf, n ? n - 1 : 0};
    int total = rtvfmt(&b.sink, fmt, ap);
    if (n)
        *b.p = 0;
    return total;
}
