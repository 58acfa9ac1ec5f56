// The configuration reader on arbitrary krondal.cfg contents, in either
// build (this file is built for krondal and for krondalb). A fatal end is
// a valid outcome; a return must leave a record that the rest of the
// program can use.
#include <cstring>

#include "config/config.h"
#include "diflog/diflog.h"
#include "tests/fuzz/support/fuzzpc.h"

namespace {

// The record rdcfg promises when it returns.
bool usable()
{
#ifndef KRONDALB
    bool port = cfg.cmport >= -1 && cfg.cmport <= 3;
#else
    bool port = cfg.cmport == 0 || cfg.cmport == 1;
#endif
    // "ATD", the dial text (a NUL in the file stays in it), CR, NULs.
    int last = sizeof cfg.telnum - 1;
    while (last > 0 && cfg.telnum[last] == 0) --last;
    bool tel = cfg.telnum[sizeof cfg.telnum - 1] == 0 && std::memcmp(cfg.telnum, "ATD", 3) == 0 && last >= 3 &&
               cfg.telnum[last] == '\r';
    bool retry = cfg.retry == -1 || cfg.retry == 0 || cfg.retry == 3 || cfg.retry == 6;
    bool flags = (cfg.echo | 1) == 1 && (cfg.spflag | 1) == 1 && (cfg.lpt1 | 1) == 1 && (cfg.setclk | 1) == 1;
    bool dif = cfg.wrtdif >= 0 && cfg.wrtdif <= 2 && (cfg.wrtdif == 0) == (diffile == nullptr);
    return port && tel && retry && flags && dif && cfg.hs >= 0 && cfg.hs <= 6;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::clear();
    fuzz::putfile("krondal.cfg", std::string(reinterpret_cast<const char *>(data), size));
    // A previous record, so that the rate mode finds one.
    fuzz::putfile("krondal.dif", "97-12-07 10:00:03    -0.250s     1.00s\r\n");
    fuzz::Pc pc(fuzz::routinesetup());
    vpc::Machine &m = pc.m;
    bool ok = true;
    vpc::Result r = m.exec([&] {
        rdcfg();
        ok = usable();
    });
    if (!ok) __builtin_trap();
    if (r.aborted != (r.status == 3) || (r.aborted && r.err != "Abnormal program termination\r\n"))
        __builtin_trap();
    return 0;
}
