// The line routines on arbitrary received lines: dectim in both variants,
// seqchk over a pair, parset when the pair is in sequence, diftim, and
// arcdif, in the order a call uses them. Each line is what rdbuf can make
// of any bytes: bit 7 cleared, at most 280 characters, NUL-terminated, not
// starting with NUL; it lies in a buffer of exactly its own length, so a
// read past its end is caught.
// Input: a 16-bit UTC difference, one byte of choices (bit 0 dsflag, bit 1
// CMOS clock, bit 2 speed code 0, bit 3 the -d option), then the first line
// up to a 0xFF byte, then the second line.
#include <cstdio>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "config/config.h"
#include "diflog/diflog.h"
#include "serial/serial.h"
#include "tests/fuzz/support/fuzzpc.h"
#include "timecode/timecode.h"

namespace {

std::vector<char> received(std::string bytes)
{
    if (bytes.size() > LINEMAX) bytes.resize(LINEMAX);
    std::string line;
    line.reserve(bytes.size());
    for (char c : bytes) {
        c = static_cast<char>(c & 0x7F);
        if (c == 0) break;  // the line as a string ends at a received NUL
        line += c;
    }
    if (line.empty()) line = "-";
    return std::vector<char>(line.c_str(), line.c_str() + line.size() + 1);  // no room beyond its NUL
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    int utcdif = static_cast<std::int16_t>(in.byte() | in.byte() << 8);
    std::uint8_t opts = in.byte();
    std::vector<char> first = received(in.upto(0xFF));
    std::vector<char> second = received(in.rest());

    char cfgtext[96];
    std::snprintf(cfgtext, sizeof cfgtext, "T5551212\n1e%cnsan\n%d\n%d %d\n", opts & 4 ? 'a' : 'b', utcdif,
                  opts & 1, opts >> 1 & 1);
    fuzz::clear();
    fuzz::putfile("krondal.cfg", cfgtext);
    fuzz::Pc pc(fuzz::routinesetup());
    vpc::Machine &m = pc.m;
    vpc::Result r = m.exec([&] {
        cfg.debug = opts >> 3 & 1;
        rdcfg();
        if (cfg.utcdif != utcdif || cfg.wrtdif != 1) __builtin_trap();
        for (const std::vector<char> *l : {&first, &second}) {
            dectim(l->data(), DECCLOCK);
            dectim(l->data(), DECLOG);
        }
        arcdif(first.data());
        int16_t count = 0, osec = 0;
        char oline[OLINELEN];
        int16_t seq = seqchk(first.data(), &count, &osec, oline, 1);
        if (seq != 0) __builtin_trap();
        seq = seqchk(second.data(), &count, &osec, oline, 1);
        if (seq == 1) parset(second.data());
        diftim(second.data());
    });
    if (r.status != 0) __builtin_trap();
    return 0;
}
