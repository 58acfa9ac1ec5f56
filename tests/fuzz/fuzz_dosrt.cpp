// The DOS run-time's scanf and printf engines against the host's C
// library on arbitrary input. The first byte picks one of the program's
// scan formats, the second a print format; the bytes after them up to a
// NUL are the text scanned, and the last eight a double printed (and the
// last four an int). Both libraries must agree on every result.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/libcpair.h"

namespace {

using libcpair::hostscan;
using libcpair::rtscan;
using libcpair::rtsnprintf;

struct Fields {
    int i[6];
    float f[2];
    double d;
    char c[2];
};

const char *const scans[] = {" %2d-%2d-%2d %2d:%2d:%2d%9f%c", " %9f%c", "%d", "%d \n%d", "\n%x", "%lf", "%f%c",
                             "%2d%c"};
const char *const prints[] = {"%f", "%8.2f", "%.3f", "%8.*f", "%.0f", "%+012.4f", "%-9.1f|", "%#.0f", "%9f"};
const char *const intprints[] = {"%2.2d", "%-5d|", "%+05d", "%x", "%2d", "%.0d", "%#8.3x", "% d"};

// Decimals so long that digits past the fortieth may decide the rounding
// are left out: the engine keeps forty.
bool floatsfollow(const std::string &in)
{
    int digits = 0;
    for (char c : in) digits += c >= '0' && c <= '9';
    return digits <= 40;
}

}  // namespace

#pragma GCC diagnostic ignored "-Wformat-nonliteral"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2) return 0;
    const char *scan = scans[data[0] % (sizeof scans / sizeof *scans)];
    std::string in(reinterpret_cast<const char *>(data) + 2, size - 2);
    in.resize(std::strlen(in.c_str()));
    if (!in.empty()) {
        Fields h, o;
        std::memset(&h, 0x5A, sizeof h);
        std::memset(&o, 0x5A, sizeof o);
        long hs, os;
        bool floats = std::strchr(scan, 'f') != nullptr;
        bool record = std::strchr(scan, '-') != nullptr;
        // The fields each format names, in order: the record's six ints, float
        // and unit; a float (or double) and a unit; or two ints.
        auto args = [&](Fields &v, void **a) {
            int n = 0;
            if (record)
                for (int k = 0; k < 6; k++) a[n++] = &v.i[k];
            if (floats) {
                a[n++] = std::strstr(scan, "lf") ? (void *)&v.d : (void *)&v.f[0];
                a[n++] = &v.c[0];
            } else {
                a[n++] = &v.i[0];
                a[n++] = &v.i[1];
            }
            while (n < 8) a[n++] = &v.c[1];
        };
        void *ha[8], *oa[8];
        args(h, ha);
        args(o, oa);
        int nh = hostscan(in, &hs, scan, ha[0], ha[1], ha[2], ha[3], ha[4], ha[5], ha[6], ha[7]);
        int no = rtscan(in, &os, scan, oa[0], oa[1], oa[2], oa[3], oa[4], oa[5], oa[6], oa[7]);
        if (!floats || floatsfollow(in)) {
            if (nh != no || hs != os || std::memcmp(&h, &o, sizeof h) != 0) __builtin_trap();
        }
    }

    if (size >= 10) {
        double v;
        int iv;
        std::memcpy(&v, data + size - 8, sizeof v);
        std::memcpy(&iv, data + size - 4, sizeof iv);
        int prec = data[1] % 40;
        const char *pf = prints[data[1] / 16 % (sizeof prints / sizeof *prints)];
        const char *ipf = intprints[data[1] % (sizeof intprints / sizeof *intprints)];
        static char hb[2048], ob[2048];
        int nh = std::strchr(pf, '*') ? snprintf(hb, sizeof hb, pf, prec, v) : snprintf(hb, sizeof hb, pf, v);
        int no = std::strchr(pf, '*') ? rtsnprintf(ob, sizeof ob, pf, prec, v) : rtsnprintf(ob, sizeof ob, pf, v);
        if (nh != no || std::strcmp(hb, ob) != 0) __builtin_trap();
        nh = snprintf(hb, sizeof hb, ipf, iv);
        no = rtsnprintf(ob, sizeof ob, ipf, iv);
        if (nh != no || std::strcmp(hb, ob) != 0) __builtin_trap();
    }
    return 0;
}
