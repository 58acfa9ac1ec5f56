// A whole call against a service that sends arbitrary bytes at arbitrary
// times after a normal connect: the modem stand-in on COM1, and behind it,
// on the telephone line, a script in place of the time service. The
// script starts when the modem has reported the connection; it can drop
// its own carrier (the service hanging up) and change its speed.
// Input: one byte choosing the configuration (bits 0-1 difference file
// n, a, A; bit 2 clock setting; bit 3 pulses; bit 4 the -d option), then
// the script (see fuzz::Script).
#include <string>

#include "driver/driver.h"
#include "peer/modem.h"
#include "tests/fuzz/support/fuzzpc.h"

namespace {

const peer::Nanos budget = 60 * peer::kSec;
const std::string records = "97-12-07 10:00:03    -0.250s    -1.00s\r\n97-12-08 09:00:00     3.00m     0.00\r\n";

std::string config(std::uint8_t c)
{
    static const char dif[4] = {'n', 'a', 'A', 'A'};
    std::string s = "T5551212\n1eb";
    s += c & 8 ? 'y' : 'n';
    s += c & 4 ? 's' : 'd';
    s += dif[c & 3];
    s += "n\n-7\n1 1\n";
    return s;
}

bool endswith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool wholerecord(const std::string &s)
{
    // "YY-MM-DD HH:MM:SS", two differences with their units, CR LF; the
    // fields of a line that held no time code can be anything numeric.
    std::size_t n = s.size();
    if (n < 20 || s[n - 2] != '\r' || s[n - 1] != '\n') return false;
    return s.find('\n') == n - 1 && s.find_first_not_of("0123456789 -:.dhms\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t c = in.byte();
    fuzz::clear();
    fuzz::putfile("krondal.cfg", config(c));
    fuzz::putfile("krondal.dif", records);

    vpc::Machine m(fuzz::fastsetup());
    peer::Wire phone(m);  // a: the modem, b: the script
    peer::ModemSetup ms;
    ms.dialtime = peer::kSec;
    peer::Modem modem(m, m.line(0), phone.a, ms);
    fuzz::Script script(m, phone.b, in.rest(), budget);
    // The script answers the call, and starts once CONNECT has gone to the PC.
    bool answered = false;
    phone.b.onlines = [&] {
        if (answered || !(phone.b.farlines() & peer::kDcd)) return;
        answered = true;
        phone.b.setlines(peer::kCts | peer::kDsr | peer::kDcd);
        m.at(m.now() + 300 * peer::kMs, [&] { script.start(); });
    };
    vpc::Result r = m.run(krondal, {c & 16 ? "-d" : ""});
    m.idle(100 * peer::kMs);  // the UART sends what the program left in it
    fuzz::show(r, m.sent(0));

    // A connected call ends with a status of 0 or 1, and hangs up.
    if (r.aborted || (r.status != 0 && r.status != 1)) __builtin_trap();
    if (!endswith(m.sent(0), "%+++ATH0\rATZ\r")) __builtin_trap();
    // The records stay; at most one whole record follows, or the blanks
    // of one that could not be written.
    std::string after = fuzz::getfile("krondal.dif");
    if (after.compare(0, records.size(), records) != 0) __builtin_trap();
    std::string added = after.substr(records.size());
    if (!added.empty() && !wholerecord(added)) __builtin_trap();
    if (!added.empty() && (c & 3) == 0) __builtin_trap();
    return 0;
}
