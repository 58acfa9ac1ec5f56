// The DOS run-time's scanf engine against the host's C library: for the
// program's formats and the edges of each conversion, the same return
// value, the same stored values (floats bit for bit) and the same place
// where reading stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/libcpair.h"

namespace {

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"

using libcpair::hostscan;
using libcpair::rtscan;

// Ten fields of each kind are offered; a format takes what it names.
struct Fields {
    int i[6];
    float f[2];
    double d;
    char c[4];
    // The fill covers padding as well, which the comparison by memcmp needs. Fields that a scan
    // leaves alone keep 0x5A on both sides, so a store made by one library and not by the other is
    // seen.
    Fields() { std::memset(this, 0x5A, sizeof *this); }
    // Comparing bytes tells -0 from 0 and lets two NaNs with the same bits be equal, which == on
    // the floats would not do.
    bool operator==(const Fields &o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

std::string show(const Fields &v)
{
    char s[200];
    // %a prints the floats exactly, so two values that differ in the last bit also look different
    // in the failure message.
    snprintf(s, sizeof s, "%d %d %d %d %d %d %a %a %a %02x%02x%02x", v.i[0], v.i[1], v.i[2], v.i[3], v.i[4],
             v.i[5], v.f[0], v.f[1], v.d, v.c[0] & 255, v.c[1] & 255, v.c[2] & 255);
    return s;
}

// Scans `in` with a format of ints, then floats, then chars (as the
// difference record is) with both libraries and compares everything.
void same(const std::string &in, const char *fmt, int ints, int floats, int chars, bool dbl = false)
{
    Fields h, o;
    long hs, os;
    void *hp[10], *op[10];
    int k = 0;
    // Pointers are laid out in the order the format stores: ints, floats, chars. The counts must
    // fit the arrays, at most 6, 2 and 4, and cover what the format stores.
    for (int j = 0; j < ints; j++, k++) hp[k] = &h.i[j], op[k] = &o.i[j];
    // With dbl the pointer is the single double d whatever j is, so such a format may name one
    // floating field. It must go with %lf, which stores eight bytes where %f stores four.
    for (int j = 0; j < floats; j++, k++) hp[k] = dbl ? (void *)&h.d : (void *)&h.f[j], op[k] = dbl ? (void *)&o.d : (void *)&o.f[j];
    for (int j = 0; j < chars; j++, k++) hp[k] = &h.c[j], op[k] = &o.c[j];
    // Ten pointers are passed whatever the format names; the ones left over aim at the spare last
    // byte of c.
    for (; k < 10; k++) hp[k] = &h.c[3], op[k] = &o.c[3];
    int nh = hostscan(in, &hs, fmt, hp[0], hp[1], hp[2], hp[3], hp[4], hp[5], hp[6], hp[7], hp[8], hp[9]);
    int no = rtscan(in, &os, fmt, op[0], op[1], op[2], op[3], op[4], op[5], op[6], op[7], op[8], op[9]);
    EXPECT_EQ(no, nh) << "\"" << in << "\" with \"" << fmt << "\"";
    EXPECT_EQ(os, hs) << "\"" << in << "\" with \"" << fmt << "\"";
    EXPECT_TRUE(o == h) << "\"" << in << "\" with \"" << fmt << "\": " << show(o) << " vs " << show(h);
}

// A width limits what is read, counted after leading blanks. In "123456789012s" %9f takes
// 123456789 and %c gets the 0. In "262-12" %2d takes 26, the dash then meets a 2, and the scan
// ends with 1.
const char kRecord[] = " %2d-%2d-%2d %2d:%2d:%2d%9f%c";
const char kCmos[] = " %9f%c";

TEST(DosrtScan, DifferenceRecords)
{
    const char *records[] = {
        "26-12-24 12:00:05    -0.35s    12.00s\n",
        "  99-01-01 00:00:00     1.50m     0.00\n",
        "\n\n 26-12-24 12:00:05 -1234.56h     2.00d\n",
        "26-12-24 12:00:05 123456789012s",
        "26-12-24 12:00:05    -.35s",
        "1-2-3 4:5:6 7e3d",
        "26-12-24 12:00:05    +inf s",
        "26-12-24 12:00:05 nan",
        // Cut short, or not a record at all.
        "26-12-2",
        "26-12-24 12:00:05    -0.3",
        "26-12-24 12:00:05 x",
        "2a-12-24",
        "262-12",
        "",
        "   \n  ",
    };
    for (const char *r : records) {
        same(r, kRecord, 6, 1, 1);
        // Scanned from its start, a record such as "26-12-24" gives this format 26 and a dash, so
        // it is tried on text it does not fit as well.
        same(r, kCmos, 0, 1, 1);
    }
}

// What the writer makes is read back as the host reads it.
TEST(DosrtScan, RecordsAsTheWriterMakesThem)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mag(-7, 7);
    for (int i = 0; i < 3000; i++) {
        // The size runs from 1e-7 to 1e7 with either sign. Large values outgrow the eight columns:
        // -1234567.891 is cut by %9f after "-1234567." and the 8 is read as the unit.
        double d = std::pow(10.0, mag(rng)) * (rng() % 2 ? 1 : -1);
        char rec[128];
        int n = snprintf(rec, sizeof rec, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", int(rng() % 100), int(rng() % 13),
                         int(rng() % 32), int(rng() % 24), int(rng() % 60), int(rng() % 60));
        n += snprintf(rec + n, sizeof rec - n, " %8.*fs", int(rng() % 4), d);
        snprintf(rec + n, sizeof rec - n, " %8.2fm\n", d / 60);
        same(rec, kRecord, 6, 1, 1);
        const char *cmos = std::strchr(rec + 18, ' ');
        same(cmos ? cmos + 1 : "", kCmos, 0, 1, 1);
    }
}

TEST(DosrtScan, ConfigurationNumbers)
{
    // Several inputs go past an int or past 64 bits: 9223372036854775808 is one more than the
    // largest signed value and 18446744073709551616 is 2 to the power 64. "0x", "0xg", "+x" and
    // "-" begin like numbers but break off.
    const char *inputs[] = {"42", "-17", " +5", "-", "+x", "x", "", "  ", "0x1f", "0xg", "0x", "ff",
                            "3F8", "-1", "99999999999", "-99999999999", "99999999999999999999",
                            "-9223372036854775808", "9223372036854775808", "18446744073709551616",
                            "007", " 1 \n 2", "1\n\n3", "1 x", "5 ", "12345", "\n2f8\n"};
    // No format here stores into more than two fields. %*d reads without storing or counting, so "
    // 1 \n 2" with "%*d%d" returns 1 and stores 2. %n stores its count without adding to the
    // return value, and %hd changes two bytes of the int, leaving the fill in the rest.
    const char *formats[] = {"%d", "%x", "%2d", "%i", "%u", "%o", "%d \n%d", "\n%x", "%*d%d", " x%d", "%%%d",
                             "%c", "%3c", "%d%n", "%hd", "%ld"};
    for (const char *in : inputs)
        for (const char *f : formats)
            same(in, f, 2, 0, 0);
}

TEST(DosrtScan, FloatsConvertToTheNearest)
{
    // Many of these lie at a rounding edge. 16777217 is halfway between two floats and goes to the
    // even one, 16777216, yet is exact as a double. 7e-46 is just under half the smallest float
    // and becomes 0, while 7.1e-46 rounds up to it. In the hexadecimal ones, 0x1.000001p0 is a tie
    // that goes to 1, and a single far digit more must push it up.
    const char *inputs[] = {
        "0", "-0", "0.1", "1e10", "1e-10", "3.4028235e38", "3.4028236e38", "3.40282357e38", "1e39", "1e-45",
        "7e-46", "7.1e-46", "1.4e-45", "1.17549435e-38", "2.2250738585072014e-308", "4.9e-324", "2.4e-324",
        "2.5e-324", "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "1e-400",
        "0.000000000000000000000000000000000000000001",
        "123456789012345678901234567890123456789012345678901234567890", "16777217", "16777216.5",
        "16777218.5", "16777219", "9007199254740993", "9007199254740995", "9007199254740992.5", "0.1e1", "00000.000001", "9.999999e-1",
        "1e", "1e+", "1e-x", ".5", "-.5", ".", "-.", "+", "e5", "inf", "-infinity", "INFx", "infinit",
        "nan", "NaN(1)", "0.35", "-0.35", "12.00", "1.5m", "   -12.34s", "1.2.3", "1e5e5", "--1",
        // Hexadecimal floats, as the host's strtod reads them.
        "0x1p3", "0X1.8P-1", "-0x.8", "0x", "0xg", "0x.", "0x.p1", "0xp1", "0x1p", "0x1p+", "0x1e3",
        "0x1.fffffep127", "0x1.ffffffp127", "0x1.fffffffffffff8p1023", "0x1p-1074", "0x1p-1075", "0x1.8p-1075",
        "0x1p-149", "0x1.000001p0", "0x1.0000010000000000000000000000000000000000001p0", "0x1p99999999"};
    for (const char *in : inputs) {
        same(in, "%f", 0, 1, 0);
        same(in, "%lf", 0, 1, 0, true);
        // The width can end inside a number: "3.4028235e38" is cut before its exponent, and %c
        // gets the e.
        same(in, "%9f%c", 0, 1, 1);
        // Three characters turn "1e10" into "1e1", which is 10, and "1e-10" into "1e-", an
        // exponent without digits.
        same(in, "%3f", 0, 1, 0);
    }
}

// Random decimals of every length and exponent, and the program's own
// printed differences.
TEST(DosrtScan, RandomDecimals)
{
    std::mt19937 rng(99);
    char buf[64];
    for (int i = 0; i < 20000; i++) {
        switch (i % 3) {
        // Dividing by 2 to the power 32 brings the random number into 0 to 1; less 0.5 and scaled
        // by 1e-4 to 1e7, it gives either sign.
        case 0: snprintf(buf, sizeof buf, "%8.*f", int(rng() % 6), (rng() / 4294967296.0 - 0.5) * std::pow(10, int(rng() % 12) - 4)); break;
        case 1: snprintf(buf, sizeof buf, "%u.%ue%d", unsigned(rng() % 100000), unsigned(rng() % 100000), int(rng() % 90) - 45); break;
        default: {
            int n = 1 + rng() % 25;
            for (int j = 0; j < n; j++) buf[j] = char('0' + rng() % 10);
            buf[n] = 0;
            // The point replaces a digit and may fall on the first or last place, giving forms
            // such as ".123" and "123.".
            if (n > 3) buf[rng() % n] = '.';
            // The exponent overwrites the terminator at n and brings its own. From -350 to 349 it
            // runs past both ends of a double's range, so overflow and underflow are reached.
            if (rng() % 2) snprintf(buf + n, 10, "e%d", int(rng() % 700) - 350);
        }
        }
        same(buf, "%f", 0, 1, 0);
        same(buf, "%lf", 0, 1, 0, true);
    }
}

TEST(DosrtScan, StringsAndCharacters)
{
    for (const char *in : {"abc def", "  abc", "abcdefgh", "", " ", "a"}) {
        // %5s stores up to five characters and a NUL, six bytes, so the %c at offset 10 cannot
        // collide with it. "abcdefgh" gives "abcde" and then f.
        char h[16], o[16];
        std::memset(h, 'Z', sizeof h);
        std::memset(o, 'Z', sizeof o);
        long hs, os;
        int nh = hostscan(in, &hs, "%5s%c", h, h + 10);
        int no = rtscan(in, &os, "%5s%c", o, o + 10);
        EXPECT_EQ(no, nh) << in;
        EXPECT_EQ(os, hs) << in;
        // The whole buffers are compared, so the NUL's place counts, and on empty or blank input
        // the Z fill must survive.
        EXPECT_EQ(std::string(o, sizeof o), std::string(h, sizeof h)) << in;
    }
}

}  // namespace
