// A whole call against a service that sends arbitrary bytes at arbitrary
// times after a normal connect: the modem stand-in on COM1, and behind it,
// on the telephone line, a script in place of the time service. The
// script starts when the modem has reported the connection; it can drop
// its own carrier (the service hanging up) and change its speed. After
// every run the call's checks (support/oracle.h) must hold.
// Input: one byte choosing the configuration (bits 0-1 difference file
// n, a, A; bit 2 clock setting; bit 3 pulses; bit 4 the -d option; bit 5
// the file's last record without its line end; bit 7 a modem that rings
// on after the dial and never gives a call result), then the script (see
// fuzz::Script).
#include <string>

#include "driver/driver.h"
#include "peer/modem.h"
#include "tests/fuzz/support/fuzzpc.h"
#include "tests/fuzz/support/oracle.h"

namespace {

using peer::kSec;

const peer::Nanos budget = 60 * kSec;
// The call's end follows from its time-outs: dialling (three one-second
// waits, the resets' replies of at most 11 s each, the dial), the script,
// then a line's time-out of 4 s and the hang-up (seven one-second waits and
// three replies of at most 4.4 s), and DTR down a second.
const peer::Nanos bound = (3 + 2 * 12 + 6) * kSec + budget + 5 * kSec + (7 + 3 * 5) * kSec + kSec;
// A modem that rings on: dialling, then the whole wait for the call
// result of about 2 minutes, and DTR down a second.
const peer::Nanos ringbound = (3 + 2 * 12 + 6) * kSec + 121 * kSec + kSec;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t c = in.byte();
    fuzz::CallSetup cs;
    cs.wrtdif = (c & 3) == 0 ? 0 : (c & 3) == 1 ? 1 : 2;
    cs.difbefore = c & 32 ? records.substr(0, records.size() - 2) : records;
    fuzz::clear();
    fuzz::putfile("krondal.cfg", config(c));
    fuzz::putfile("krondal.dif", cs.difbefore);

    fuzz::Pc pc(fuzz::fastsetup());
    vpc::Machine &m = pc.m;
    peer::Wire phone(m);  // a: the modem, b: the script
    peer::ModemSetup ms;
    ms.dialtime = kSec;
    bool rings = c & 128;
    if (rings) ms.outcomes = {peer::Outcome{peer::Outcome::Chatter}};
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
    fuzz::CallWatch watch(m, 0);
    vpc::Result r = watch.run(krondal, c & 16 ? std::vector<std::string>{"-d"} : std::vector<std::string>{},
                              rings ? ringbound : bound);
    watch.finish(r, fuzz::getfile("krondal.dif"));
    fuzz::show(r, m.sent(0));

    // A connected call ends with a status of 0 or 1; one that never gets a
    // call result ends abnormally.
    if (rings ? !r.aborted || r.status != 3 : r.aborted || (r.status != 0 && r.status != 1 && r.status != 99))
        __builtin_trap();
    watch.verify(cs);
    return 0;
}
