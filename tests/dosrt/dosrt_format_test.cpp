// The DOS run-time's printf engine against the host's C library: every
// format of the program and the edges of each conversion, byte for byte,
// with the same return value.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/libcpair.h"

// The formats are the test's data, given to both libraries alike.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace {

using libcpair::rtsnprintf;

// The host's and the run-time's output of one call; equal when the test holds.
template <class... A>
void same(const char *fmt, A... args)
{
    // The longest text made here is %.1080f of 1.7976931348623157e308: 309 digits, the point and
    // 1080 decimals, 1390 characters. Larger values or precisions need larger buffers, or the ends
    // go uncompared.
    char host[1600], ours[1600];
    int nh = snprintf(host, sizeof host, fmt, args...);
    int no = rtsnprintf(ours, sizeof ours, fmt, args...);
    // The comparison stops at a NUL. With "%c|" and 0 both strings look empty, and the return
    // value, 2, is what still shows that the bar was written.
    EXPECT_EQ(std::string(ours), std::string(host)) << "format \"" << fmt << "\"";
    EXPECT_EQ(no, nh) << "format \"" << fmt << "\"";
}

TEST(DosrtFormat, TheProgramsOwnFormats)
{
    // The difference record, its units and the messages around it.
    for (int v : {0, 5, 9, 10, 26, 99, -5})
        same("%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", v, v, v + 1, v, 59, 0);
    // -100000.0 prints as ten characters in a field of eight, since a width is a minimum and must
    // not cut the number.
    for (double d : {0.0, -0.35, 12.0, -1234.565, 0.005, 99999.995, -100000.0})
        for (int sdec : {2, 3}) {
            same(" %8.2fd%s", d, "");
            same(" %8.*fs%s", sdec, d, "\n");
        }
    same("     0.00\n");
    // The float is widened to double before it is printed, so the digits come from the float
    // nearest -0.35, not from the double.
    same("\n previous time difference\t   \n%2d %2d %2d %2d %2d %2d %f  units= %c", 26, 12, 24, 23, 59, 1,
         -0.35f * 1.0, 's');
    same("%f %c \n", 12.0, 'm');
    same("%s %s", "\n Syntax error in config. file ", " -- premature EOF \n ");
    same("\n Port COM%d not present in configuration.", 3);
    same("\n port address = %x  %d%%", 0x3F8, 100);
    same("%.3f s, %9f, %1d", 0.1234567, -3.5, 7);
}

TEST(DosrtFormat, IntegerConversionsAndTheirFlags)
{
    // Zero is the special case for precision 0: "%.0d" prints no digit, while "%#.0o" still prints
    // one 0. The h and hh forms narrow the argument first, so 65535 with "%hd" gives -1.
    const char *formats[] = {"%d",  "%2d",  "%2.2d", "%-5d|", "%05d", "%+d",  "% d",   "%.0d", "%5.0d",
                             "%.3d", "%x",  "%X",    "%#x",   "%8.3x", "%#o", "%o",    "%u",   "%i",
                             "%-+6d|", "%+05d", "%#.0o", "%hd", "%hhd", "%c|", "%-3c|", "%03d"};
    // INT_MIN has no positive counterpart in an int, so a conversion that merely negates its
    // argument fails on it. The steps from 9 to 10 and 99 to 100 change the digit count.
    const int values[] = {INT_MIN, -100, -10, -9, -1, 0, 1, 7, 9, 10, 99, 100, 255, 65535, INT_MAX};
    for (const char *f : formats)
        for (int v : values)
            same(f, v);
    for (long v : {LONG_MIN, -1L, 0L, LONG_MAX})
        same("%ld %lx %lu", v, v, v);
    for (long long v : {LLONG_MIN, -1LL, 0LL, LLONG_MAX})
        same("%lld %llx %llu %20lld|", v, v, v, v);
    // A negative width from the arguments means left-justified, and a negative precision counts as
    // none given. The line comes to "    1|2    |3    |4|005".
    same("%*d|%-*d|%*d|%.*d|%.*d", 5, 1, 5, 2, -5, 3, -2, 4, 3, 5);
    same("%zu %p %p", sizeof(int), (void *)0, (void *)0x1234);
}

TEST(DosrtFormat, Strings)
{
    same("%s|%5s|%-5s|%.2s|%.0s|%10.3s|", "abc", "ab", "ab", "abcdef", "x", "abcdef");
    // The C standard gives a null %s no meaning, so the host's output is the rule, including how a
    // precision cuts it.
    same("%s|%.3s|%10s|%.6s", (char *)0, (char *)0, (char *)0, (char *)0);
    same("100%% %5%|%-5%|");
}

TEST(DosrtFormat, FloatsAroundTheirRoundingEdges)
{
    const char *formats[] = {"%f",     "%8.2f", "%.3f",  "%9f",   "%.0f", "%.1f", "%.2f",
                             "%012.4f", "%-10.2f|", "%+.2f", "% .5f", "%#.0f", "%.20f", "%F"};
    // 0.125 and 0.375 are exact ties and go to the even digit, 0.12 and 0.38. 2.675 is stored
    // slightly low and gives 2.67. 9.9999996 carries into a new digit with %f, 10.000000, and
    // -0.0049999 keeps its sign as -0.00 with %.2f.
    const double values[] = {0.0,   -0.0,   0.5,    1.5,     2.5,    -2.5,         0.125,  0.375,  1.005,
                             2.675, 1.115,  0.045,  -0.0049999, 9.995, 99.995,     -99.995, 9.9999996,
                             0.9999995, 999999.9999995, 123456.789, 1e15 + 0.3, 1e20, 1e-20, 3.14159265358979,
                             1.0 / 3, 2.0 / 3, 0.1, 0.2, 0.3};
    for (const char *f : formats)
        for (double v : values)
            same(f, v);
    for (int prec = 0; prec < 10; prec++)
        for (double v : values)
            same("%8.*f", prec, v);
    // Every x.xx5 of the hundredths: most are not exact in binary, and
    // those that are round to the even digit.
    for (int k = -20000; k <= 20000; k++) {
        same("%.2f", k / 1000.0);
        // The steps are 0.005 here, so k = 50 gives 0.25, an exact tie that prints as 0.2.
        same("%.1f", k / 200.0);
    }
    // Halves, quarters and eighths are exact in binary, so an odd k is a true tie in all three
    // conversions: k = 1 gives "0 0.2 0.12" and k = 3 gives "2 0.8 0.38".
    for (int k = 0; k < 400; k++)
        same("%.0f %.1f %.2f", k / 2.0, k / 4.0, k / 8.0);
}

TEST(DosrtFormat, LargeAndSmallMagnitudesExactly)
{
    // 5e-324 is 2 to the power -1074 and has 1074 decimals, so precision 1080 prints it in full
    // with zeros after it. 4503599627370495.5 is exact and a tie at precision 0.
    const double values[] = {5e-324, 2.2250738585072014e-308, 1e-300, 1.7976931348623157e308, 1e300,
                             123e200, 9007199254740993.0, 4503599627370495.5, 0.1};
    for (double v : values)
        for (int prec : {0, 1, 17, 60, 340, 1080})
            same("%.*f", prec, v);
}

TEST(DosrtFormat, InfinityAndNotANumber)
{
    // The zero flag does not apply to infinities and NaNs: "%08.2f" pads them with blanks.
    for (double v : {INFINITY, -INFINITY, NAN, -NAN})
        same("%f|%F|%8f|%-6f|%+f|% f|%08.2f", v, v, v, v, v, v, v);
}

// Random bit patterns: every exponent, sign and mantissa the format meets.
TEST(DosrtFormat, RandomDoublesExactly)
{
    // The fixed seed gives the same bit patterns in each run, so a failure can be repeated.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; i++) {
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        same("%.5f", v);
        // A NaN fails this comparison too, so NaNs, infinities and huge values get the "%.5f"
        // check alone.
        if (std::fabs(v) < 1e12) {
            same("%f", v);
            same("%8.2f", v);
        }
    }
}

TEST(DosrtFormat, SnprintfCutsTheOutputAndCountsTheWhole)
{
    // The whole text is "ab=  3.14", nine characters. Size 9 therefore loses the last digit to the
    // NUL, 10 is the first that holds it all, and 0 must leave the buffer untouched.
    for (size_t n : {0, 1, 2, 5, 9, 10, 11}) {
        char host[16], ours[16];
        std::memset(host, 'X', sizeof host);
        std::memset(ours, 'X', sizeof ours);
        int nh = snprintf(host, n, "%s=%6.2f", "ab", 3.14159);
        int no = rtsnprintf(ours, n, "%s=%6.2f", "ab", 3.14159);
        EXPECT_EQ(no, nh);
        // All 16 bytes are compared, so a write beyond the given size shows up as a lost X.
        EXPECT_EQ(std::string(ours, sizeof ours), std::string(host, sizeof host)) << "size " << n;
    }
}

TEST(DosrtFormat, AFailingSinkMakesTheCallFail)
{
    struct Broken {
        // The sink must stay the first member: the callback receives a Sink pointer and casts it
        // back to the Broken around it.
        Sink sink;
        int calls = 0;
    } b{{[](Sink *s, const char *, int) {
        reinterpret_cast<Broken *>(s)->calls++;
        return -1;
    }}};
    auto call = [&](const char *fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        int r = rtvfmt(&b.sink, fmt, ap);
        va_end(ap);
        return r;
    };
    // The failure replaces the count, which would have been 8 for "12 lines".
    EXPECT_EQ(call("%d lines", 12), -1);
    EXPECT_EQ(b.calls, 1);  // nothing more is sent after the first failure
}

}  // namespace
