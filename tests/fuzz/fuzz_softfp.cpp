// The DOS run-time's IEEE 754 arithmetic (softfp.h) against the host's SSE
// instructions on arbitrary operands, bit for bit. Byte 0: bit 0 picks
// the width (1 float, 0 double); with bit 1 set the second operand is the
// first with its exponent moved by byte 1 (signed) and its low fraction
// bytes from the input, for sums that cancel and results that lie
// halfway. Then the two operands, little-endian, 4 or 8 bytes each,
// short input padded with zeros. Every operation and comparison of the
// two, each conversion of the first, and the conversions from its low
// 32 bits as an integer must give what the host gives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "tests/support/hostfp.h"

namespace {

[[noreturn]] void differ(const char *what, uint64_t a, uint64_t b, uint64_t got, uint64_t want)
{
    std::fprintf(stderr, "%s %016llx %016llx: %016llx, host %016llx\n", what, static_cast<unsigned long long>(a),
                 static_cast<unsigned long long>(b), static_cast<unsigned long long>(got),
                 static_cast<unsigned long long>(want));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!hostfp::kHave || size < 1) return 0;
    std::uint8_t in[18] = {};
    std::memcpy(in, data, size < sizeof in ? size : sizeof in);
    bool single = in[0] & 1;
    int width = single ? 4 : 8, mbits = single ? 23 : 52;
    uint64_t a = 0, b = 0;
    std::memcpy(&a, in + 2, width);
    std::memcpy(&b, in + 2 + width, width);
    if (in[0] & 2) {
        uint64_t low = (1ull << (mbits / 2)) - 1;
        b = ((a & ~low) + (static_cast<uint64_t>(static_cast<int8_t>(in[1])) << mbits)) | (b & low);
        if (single) b &= 0xFFFFFFFFu;
    }
    const Fpfmt *f = single ? &fpsingle : &fpdouble;
    for (hostfp::Op op : {hostfp::ADD, hostfp::SUB, hostfp::MUL, hostfp::DIV}) {
        uint64_t got = hostfp::ours(op, a, b, single), want = hostfp::arith(op, a, b, single);
        if (got != want) differ(hostfp::opname(op), a, b, got, want);
    }
    int cg = fpcmp(a, b, f), cw = hostfp::compare(a, b, single);
    if (cg != cw) differ("compare", a, b, static_cast<uint64_t>(cg), static_cast<uint64_t>(cw));
    uint64_t cgot = fpconv(a, f, single ? &fpdouble : &fpsingle), cwant = hostfp::convert(a, single);
    if (cgot != cwant) differ("convert", a, 0, cgot, cwant);
    int32_t ig = fptoi(a, f), iw = hostfp::toint(a, single);
    if (ig != iw) differ("to int", a, 0, static_cast<uint32_t>(ig), static_cast<uint32_t>(iw));
    uint32_t ug = fptou(a, f), uw = hostfp::touint(a, single);
    if (ug != uw) differ("to unsigned", a, 0, ug, uw);
    uint32_t u = static_cast<uint32_t>(a);
    if (fpfromi(static_cast<int32_t>(u), f) != hostfp::fromint(static_cast<int32_t>(u), single))
        differ("from int", u, 0, fpfromi(static_cast<int32_t>(u), f), hostfp::fromint(static_cast<int32_t>(u), single));
    if (fpfromu(u, f) != hostfp::fromuint(u, single)) differ("from unsigned", u, 0, fpfromu(u, f), hostfp::fromuint(u, single));
    return 0;
}
