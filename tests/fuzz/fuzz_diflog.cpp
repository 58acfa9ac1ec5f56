// The difference-file reader on arbitrary krondal.dif contents, followed by
// this call's record and a rate estimate, as a call in the rate mode makes
// them: rdcfg (which calls rdprev), arcdif, then diftim with wrtdif 2.
// Input: one byte of choices (bit 0 the -d option, bit 1 a CMOS clock),
// then the file. Whatever the file holds, its bytes stay as they were, one
// whole record follows them, on a line of its own, and the reader finds it.
#include <cstring>
#include <string>

#include "config/config.h"
#include "diflog/diflog.h"
#include "tests/fuzz/support/fuzzpc.h"
#include "timecode/timecode.h"

namespace {

const char *const line1 = "\r\n50790 97-12-08 17:00:05 00 0 +.1 045.0 UTC(VELM) *";
const char *const line2 = "\r\n50790 97-12-08 17:00:06 00 0 +.1 045.0 UTC(VELM) *";

// The bytes a DOS program sees as the file's contents when it appends.
std::string kept(const std::string &file)
{
    if (!file.empty() && file.back() == 0x1A) return file.substr(0, file.size() - 1);
    return file;
}

// Reads a record's fields off the front of a string.
struct Scan {
    const std::string &s;
    std::size_t at = 0;
    bool take(char c) { return at < s.size() && s[at] == c && ++at; }
    bool takeof(const char *set) { return at < s.size() && s[at] && std::strchr(set, s[at]) && ++at; }
    std::size_t run(const char *set)  // as many as there are
    {
        std::size_t from = at;
        while (takeof(set)) {}
        return at - from;
    }
    bool two(const char *set) { return takeof(set) && takeof(set); }
    // -?[0-9]+\.[0-9]+[dhms]
    bool amount()
    {
        take('-');
        return run("0123456789") && take('.') && run("0123456789") && takeof("dhms");
    }
};

// [ 0-9-]{2}-[0-9-]{2}-[0-9-]{2} [0-9-]{2}:[0-9-]{2}:[0-9-]{2} +AMOUNT( +AMOUNT| {5}0\.00)\r\n
// with AMOUNT -?[0-9]+\.[0-9]+[dhms], the whole string.
bool wholerecord(const std::string &s)
{
    const char *digit = "0123456789-";
    Scan r{s};
    bool stamp = r.two(" 0123456789-") && r.take('-') && r.two(digit) && r.take('-') && r.two(digit) &&
                 r.take(' ') && r.two(digit) && r.take(':') && r.two(digit) && r.take(':') && r.two(digit);
    if (!stamp || !r.run(" ") || !r.amount()) return false;
    std::size_t second = r.at;
    bool rate = r.run(" ") && r.amount();
    if (!rate) {
        r.at = second;
        rate = r.run(" ") == 5 && r.take('0') && r.take('.') && r.take('0') && r.take('0');
    }
    return rate && r.take('\r') && r.take('\n') && r.at == s.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t opts = in.byte();
    std::string before = in.rest();
    fuzz::clear();
    fuzz::putfile("krondal.cfg", std::string("T5551212\n1ebnsAn\n-7\n1 ") + (opts & 2 ? "1" : "0") + "\n");
    fuzz::putfile("krondal.dif", before);
    fuzz::Pc pc(fuzz::routinesetup());
    vpc::Machine &m = pc.m;
    bool seen = false;
    vpc::Result r = m.exec([&] {
        cfg.debug = opts & 1;
        rdcfg();
        arcdif(line1);
        diftim(line2);
        // Whatever came before it, the record written is the one the next
        // call reads.
        const PrevDiff &p = prevdif, &w = nowdif;
        seen = rdprev() && nowok && p.yr == w.yr && p.mon == w.mon && p.day == w.day && p.hour == w.hour &&
               p.min == w.min && p.sec == w.sec && p.compdif == w.compdif && p.compunit == w.compunit &&
               p.cmosdif == w.cmosdif && p.cmosunit == w.cmosunit;
    });
    if (r.status != 0 || !seen) __builtin_trap();
    std::string after = fuzz::getfile("krondal.dif");
    std::string old = kept(before);
    if (after.compare(0, old.size(), old) != 0) __builtin_trap();
    std::string added = after.substr(old.size());
    // After a last line without its end, the record starts a line of its
    // own. A Ctrl-Z, which the reader passes over, is no line end.
    std::size_t last = old.find_last_not_of('\x1a');
    if (last != std::string::npos && old[last] != '\n') {
        if (added.compare(0, 2, "\r\n") != 0) __builtin_trap();
        added.erase(0, 2);
    }
    if (!wholerecord(added)) __builtin_trap();
    return 0;
}
