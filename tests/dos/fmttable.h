// The table of formats that FMT.COM prints and scans inside DOS and the
// host's C library prints and scans for comparison: the program's own
// formats, negative numbers, widths, floats around their rounding edges,
// and the difference-file and configuration formats read back. Plain C,
// so the DOS program and the host test build the same code.
#ifndef KRONDAL_TESTS_FMTTABLE_H
#define KRONDAL_TESTS_FMTTABLE_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static const int fmtints[] = {-2147483647 - 1, -32768, -100, -10, -5, -1, 0, 1, 5, 9, 10, 59, 99, 100,
                              1000, 65535, 2147483647};
static const char *const fmtintf[] = {"%d", "%2d", "%2.2d", "%1d", "%-5d|", "%05d", "%+d", "% d",
                                      "%.0d", "%x", "%X", "%#x", "%8.3x", "%u", "%o", "%hd"};
// Exact ties, values just off a tie, values not exact in binary, and the
// extremes.
static const double fmtdbls[] = {0.0, -0.0, 0.005, 0.015, 0.025, 0.125, 0.375, 0.5, 1.5, 2.5, -2.5,
                                 1.005, 2.675, 9.995, 99.995, -99.995, -0.35, 12.0, -1234.565, 0.1,
                                 0.3333333333333333, 123456.789, 1e-7, 0.9999995, 9.9999996, 1e20,
                                 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308};
static const char *const fmtdblf[] = {"%f", "%8.2f", "%.3f", "%9f", "%.0f", "%.1f", "%.2f", "%-10.2f|",
                                      "%+.3f", "%012.4f", "%.17f", "%#.0f"};

// Difference-file records as the writer makes them, and a last one cut short.
static const char fmtrecords[] =
    "26-12-24 12:00:05    -0.35s    12.00s\n"
    "26-12-25 00:00:00     1.50m     0.00\n"
    " 1-01-01 23:59:59 -1234.56h     2.00d\n"
    "99-02-28 13:14:15  99999.99s -99999.99s\n"
    "26-12-26 08:00:0";

struct FmtScan {
    const char *in, *fmt;
};
static const FmtScan fmtscans[] = {
    {"42", "%d"}, {"-17", "%d"}, {" +5", "%d"}, {"-", "%d"}, {"x", "%d"}, {"", "%d"},
    {"99999999999", "%d"}, {"-9223372036854775809", "%d"}, {"1 \n0", "%d \n%d"}, {"1\nx", "%d \n%d"},
    {"\n3F8", "\n%x"}, {"\n0x2f8", "\n%x"}, {"\nzz", "\n%x"}, {"-0.35s", "%9f%c"},
    {"3.4028236e38", "%9f%c"}, {"3.4028236e38", "%f"}, {"1e-45", "%f"}, {"7.1e-46", "%f"},
    {"0.1", "%f"}, {"16777219", "%f"}, {"16777217", "%f"}, {"-.5e1x", "%f%c"}, {"1e+", "%f%c"},
    {"inf", "%f"}, {"123456789.5", "%9f%c"}, {"26-1-2 3:4:5     7.5h", " %2d-%2d-%2d %2d:%2d:%2d%9f%c"},
};

static unsigned fltbits(float f)
{
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

static void fmtprint(FILE *out)
{
    for (unsigned i = 0; i < sizeof fmtintf / sizeof *fmtintf; i++) {
        for (unsigned j = 0; j < sizeof fmtints / sizeof *fmtints; j++) {
            fprintf(out, fmtintf[i], fmtints[j]);
            fputc(' ', out);
        }
        fputc('\n', out);
    }
    for (unsigned i = 0; i < sizeof fmtdblf / sizeof *fmtdblf; i++) {
        for (unsigned j = 0; j < sizeof fmtdbls / sizeof *fmtdbls; j++) {
            fprintf(out, fmtdblf[i], fmtdbls[j]);
            fputc(' ', out);
        }
        fputc('\n', out);
    }
    for (int prec = 0; prec < 7; prec++) {
        for (unsigned j = 0; j < sizeof fmtdbls / sizeof *fmtdbls; j++)
            fprintf(out, "%8.*f ", prec, fmtdbls[j]);
        fputc('\n', out);
    }
    fprintf(out, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", 26, 1, 5, 0, 0, 0);
    fprintf(out, " %8.*fs%s", 3, -0.0035, "");
    fprintf(out, " %8.2fh%s", 25.125, "\n");
    fprintf(out, "[%s|%5s|%-5s|%.2s|%c|%3c|%%]\n", "abc", "ab", "ab", "abcdef", 'y', 'n');
    // A string cut short still tells the whole length.
    char buf[8];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
    int n = snprintf(buf, sizeof buf, "%d:%s", 12345, "overlong");
    fprintf(out, "%d [%s]\n", n, buf);
}

// The fields of one scan as numbers: floats by their bits, so that
// scanning is checked apart from printing.
static void scanshow(FILE *out, int n, const int *v, int nv, const float *f, int nf, const char *c, int nc)
{
    fprintf(out, "%d:", n);
    for (int i = 0; i < nv; i++)
        fprintf(out, " %d", v[i]);
    for (int i = 0; i < nf; i++)
        fprintf(out, " %08x", fltbits(f[i]));
    for (int i = 0; i < nc; i++)
        fprintf(out, " %d", c[i]);
    fputc('\n', out);
}

static void fmtscan(FILE *out, FILE *records)
{
    for (unsigned i = 0; i < sizeof fmtscans / sizeof *fmtscans; i++) {
        int v[6] = {-7, -7, -7, -7, -7, -7};
        float f[1] = {-7.0f};
        char c[1] = {'?'};
        const char *fmt = fmtscans[i].fmt;
        int n;
        if (strchr(fmt, '-'))
            n = sscanf(fmtscans[i].in, fmt, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &f[0], &c[0]);
        else if (strchr(fmt, 'f'))
            n = sscanf(fmtscans[i].in, fmt, &f[0], &c[0]);
        else
            n = sscanf(fmtscans[i].in, fmt, &v[0], &v[1]);
        scanshow(out, n, v, 6, f, 1, c, 1);
    }
    // The records as the rate estimate reads them.
    for (;;) {
        int v[6] = {-7, -7, -7, -7, -7, -7};
        float f[2] = {-7.0f, -7.0f};
        char c[2] = {'?', '?'};
        int n = fscanf(records, " %2d-%2d-%2d %2d:%2d:%2d%9f%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                       &f[0], &c[0]);
        int m = n == 8 ? fscanf(records, " %9f%c", &f[1], &c[1]) : 0;
        scanshow(out, n * 10 + m, v, 6, f, 2, c, 2);
        if (n != 8 || m != 2)
            break;
    }
    int next = fgetc(records);
    fprintf(out, "next %d, at the end %d, failed %d\n", next, feof(records) != 0, ferror(records) != 0);
}

#endif
