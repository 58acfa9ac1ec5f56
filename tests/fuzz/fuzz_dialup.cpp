// The program against a modem that sends arbitrary bytes at arbitrary
// times: a script on COM1's line end plays the part of the modem (and of
// whatever answers after a connect). The program runs whole, from its
// configuration to its end.
// Input: one byte choosing the configuration (bits 0-1 dial mode: tone,
// command list, manual; bit 2 modem replies required; bits 3-4 speed
// character; bits 5-6 redial; bit 7 difference file), one byte whose low
// three bits give the number of bytes of standard input that follow (the
// user's answers), then the script (see fuzz::Script) at the port's speed.
#include <string>

#include "driver/driver.h"
#include "tests/fuzz/support/fuzzpc.h"

namespace {

const peer::Nanos budget = 120 * peer::kSec;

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

// What the last call result that dialup printed decided: 1 connected, 0
// failed, -1 when the printed text does not tell (a NUL in the modem's
// reply cuts it short). A result read ends at its first Y or T or an R, so
// the printed answer ends at the first Y or T, or at an R after an E,
// that a line end follows.
int decided(const std::string &out)
{
    const std::string mark = "\n modem answer= ";
    std::size_t at = out.rfind(mark);
    if (at == std::string::npos) return 0;
    for (std::size_t i = at + mark.size(); i + 1 < out.size(); ++i) {
        char c = out[i];
        bool er = c == 'R' && out[i - 1] == 'E';
        if (c != 'T' && c != 'Y' && !er) continue;
        if (out[i + 1] != '\n') return -1;
        return c == 'T' && out[i - 1] == 'C' ? 1 : 0;
    }
    return -1;
}

bool endswith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t c = in.byte();
    std::string stdintext = in.take(in.byte() & 7);
    bool manual = (c & 3) == 2;
    fuzz::clear();
    fuzz::putfile("krondal.cfg", config(c));
    vpc::Setup setup = fuzz::fastsetup();
    setup.stdintext = stdintext;
    vpc::Machine m(setup);
    peer::End &modem = m.line(0);
    int speeds[4] = {1, 1, 4, 2};
    modem.setspeed(fuzz::speedof(speeds[c >> 3 & 3]));
    modem.setlines(peer::kCts | peer::kDsr | peer::kDcd);
    fuzz::Script script(m, modem, in.rest(), budget);
    script.start();
    vpc::Result r = m.run(krondal, {"-d"});
    fuzz::show(r, m.sent(0));

    if (r.status < 0 || r.status > 3 || r.aborted != (r.status == 3)) __builtin_trap();
    if (r.aborted && !endswith(r.err, "Abnormal program termination\r\n")) __builtin_trap();
    // Hang-up follows every connection that dialup reported, and only those.
    const std::string &sent = m.sent(0);
    bool hungup = endswith(sent, "%+++ATH0\rATZ\r");
    int connected = manual ? -1 : decided(r.out);
    if (connected >= 0 && hungup != (connected == 1)) __builtin_trap();
    return 0;
}
