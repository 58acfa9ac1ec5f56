// The program against a modem that sends arbitrary bytes at arbitrary
// times: a script on COM1's line end plays the part of the modem (and of
// whatever answers after a connect). The program runs whole, from its
// configuration to its end, and the call's checks (support/oracle.h) must
// hold after it.
// Input: one byte choosing the configuration (bits 0-1 dial mode: tone,
// command list, manual; bit 2 modem replies required; bits 3-4 speed
// character; bits 5-6 redial; bit 7 difference file), one byte whose low
// three bits give the number of bytes of standard input that follow (the
// user's answers) and whose bit 7 has the modem ring on besides (RINGING
// every 6 s for ever, never a call result), then the script (see
// fuzz::Script) at the port's speed.
#include <functional>
#include <string>

#include "driver/driver.h"
#include "tests/fuzz/support/fuzzpc.h"
#include "tests/fuzz/support/oracle.h"

namespace {

using peer::kSec;

const peer::Nanos budget = 120 * kSec;
// After the script, one dial attempt at most (the resets' replies of 11 s
// each, the call result's 49.5 s, five one-second waits), or a line's
// time-out of 4 s and the hang-up (seven one-second waits and three
// replies of at most 4.4 s); then DTR down a second, and, where the line
// still shows carrier, a second more before the escape and the hang-up.
const peer::Nanos bound = 3 * kSec + budget + (2 * 12 + 50 + 5) * kSec + 2 * (7 + 3 * 5) * kSec + 2 * kSec;
// A modem that rings on never leaves 11 s of silence, so each read runs to
// a terminator or to its 280th character; with characters lost in the
// UART during the program's waits, or garbled at another speed, a ring may
// give a read just one. At most seven attempts (six redials) of four such
// reads, the waits and the whole wait for the call result (about 2
// minutes), then the hang-up's three reads.
const peer::Nanos ringread = 280 * 6 * kSec;
const peer::Nanos ringbound = bound + 7 * (4 * ringread + 130 * kSec) + 3 * ringread;
const peer::Nanos ringcycle = 6 * kSec;

std::string config(std::uint8_t c)
{
    static const char *const dial[4] = {"T5551212", "X4|ATDT5551212", "m", "P5551212"};
    static const char speed[4] = {'b', 'B', 'E', 'c'};
    static const char redial[4] = {'n', 'r', 'R', 'm'};
    std::string s = dial[c & 3];
    s += "\n1";
    s += c & 4 ? 'e' : 'b';
    s += speed[c >> 3 & 3];
    s += "ns";
    s += c & 0x80 ? 'a' : 'n';
    s += redial[c >> 5 & 3];
    s += "\n-7\n1 1\n";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t c = in.byte();
    std::uint8_t inbyte = in.byte();
    std::string stdintext = in.take(inbyte & 7);
    bool rings = inbyte & 0x80;
    bool manual = (c & 3) == 2;
    fuzz::clear();
    fuzz::putfile("krondal.cfg", config(c));
    vpc::Setup setup = fuzz::fastsetup();
    setup.stdintext = stdintext;
    fuzz::Pc pc(setup);
    vpc::Machine &m = pc.m;
    peer::End &modem = m.line(0);
    int speeds[4] = {1, 1, 4, 2};
    modem.setspeed(fuzz::speedof(speeds[c >> 3 & 3]));
    modem.setlines(peer::kCts | peer::kDsr | peer::kDcd);
    fuzz::Script script(m, modem, in.rest(), budget);
    script.start();
    // Bytes sent together queue behind each other at the line speed.
    std::function<void()> ring = [&] {
        for (char ch : std::string("\r\nRINGING\r\n")) modem.send(static_cast<std::uint8_t>(ch));
        m.at(m.now() + ringcycle, ring);
    };
    if (rings) m.at(m.now() + ringcycle, ring);
    fuzz::CallSetup cs;
    cs.wrtdif = c & 0x80 ? 1 : 0;
    cs.manual = manual;
    fuzz::CallWatch watch(m, 0);
    vpc::Result r = watch.run(krondal, {"-d"}, rings ? ringbound : bound);
    watch.finish(r, fuzz::getfile("krondal.dif"));
    fuzz::show(r, m.sent(0));

    if (r.status < 0 || (r.status > 3 && r.status != 99) || r.aborted != (r.status == 3)) __builtin_trap();
    if (r.aborted && !r.err.ends_with("Abnormal program termination\r\n")) __builtin_trap();
    watch.verify(cs);
    return 0;
}
