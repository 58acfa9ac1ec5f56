// A whole call against the well-behaved service, from a fuzzed state of
// the PC's clocks: the DOS and CMOS clocks off by anything from hundredths
// to days and drifting, a real-time clock that fails, and the call made
// around a local midnight, a year's or February's end, or a change of
// daylight saving, so that the change falls in any phase of the call.
// After every run the call's checks (support/oracle.h) must hold.
// Input, a byte each: the configuration (bits 0-1 difference file n, a,
// A; bit 2 clock setting; bit 3 CMOS clock; bit 4 daylight saving; bit 5
// the -d option; bit 6 the file's last record without its line end; bit 7
// pulses); the real-time clock (ok, failing, missing), the zone (5 to 8
// hours west), a call dialled by hand, the service straight on the port
// (bit 4), lines with four-digit daylight-saving codes (bit 6) and a modem
// that rings on without a call result (bit 7); the instant (kind,
// year, day, seconds before it); the DOS and the CMOS offset (a scale,
// then a signed count); the DOS and the CMOS rate error (signed, 4 ppm a
// step); the telephone line's delay (ms); how much sooner than 40 s the
// service hangs up (110 ms a step, then 1 ms a step up to 109), which cuts
// a line anywhere.
#include <optional>
#include <string>

#include "driver/driver.h"
#include "peer/calendar.h"
#include "peer/modem.h"
#include "peer/service.h"
#include "tests/fuzz/support/fuzzpc.h"
#include "tests/fuzz/support/oracle.h"

namespace {

using peer::kSec;

const peer::Nanos session = 40 * kSec;
// Dialling (three one-second waits, the resets' replies of at most 11 s
// each, the dial), the service's session, a line's time-out of 4 s, the
// hang-up (seven one-second waits and three replies of at most 4.4 s),
// and DTR down a second.
const peer::Nanos bound = (3 + 2 * 12 + 6) * kSec + session + 5 * kSec + (7 + 3 * 5) * kSec + kSec;
// A modem that rings on: dialling, then the whole wait for the call
// result of about 2 minutes, and DTR down a second.
const peer::Nanos ringbound = (3 + 2 * 12 + 6) * kSec + 121 * kSec + kSec;
const std::string records = "97-12-07 10:00:03    -0.250s    -1.00s\r\n97-12-08 09:00:00     3.00m     0.00\r\n";

std::int64_t localmidnight(int year, int mon, int day) { return peer::daysof(year, mon, day) * 86400; }

// Local standard time to UTC, with US daylight saving as the machine keeps it.
double utcof(double standard, int zonewest) { return standard + zonewest * 3600.0; }

bool indaylight(double standard)
{
    std::int64_t s = static_cast<std::int64_t>(standard);
    peer::DstDays d = peer::usdst(peer::civilof(s).year);
    return s >= d.begin * 86400 + 2 * 3600 && s < d.end * 86400 + 3600;
}

// The instant, as local standard time, that the call is made around.
double instant(std::uint8_t kind, std::uint8_t yearbyte, std::uint8_t daybyte)
{
    int year = 1988 + yearbyte % 52;
    peer::DstDays d = peer::usdst(year);
    switch (kind % 6) {
    case 0: return double(localmidnight(year + 1, 1, 1));                 // the year's end
    case 1: return double(localmidnight(year, 3, 1));                     // February's end
    case 2: return double(d.begin * 86400 + 2 * 3600);                    // daylight saving begins
    case 3: return double(d.end * 86400 + 3600);                          // and ends (02:00 daylight)
    case 4: {  // the last Sunday of April, when a real-time clock's own daylight saving begins
        std::int64_t last = peer::daysof(year, 4, 30);
        return double((last - peer::weekday(last)) * 86400 + 2 * 3600);
    }
    default: return double(localmidnight(year, 1, 1) + (daybyte * 7 % 365) * 86400);  // a midnight
    }
}

double offset(std::uint8_t scale, std::uint8_t count)
{
    static const double unit[4] = {0.02, 7, 600, 3 * 86400};
    return static_cast<std::int8_t>(count) * unit[scale % 4];
}

std::string config(std::uint8_t c, int zonewest, bool manual)
{
    static const char dif[4] = {'n', 'a', 'A', 'A'};
    std::string s = manual ? "m\n1eb" : "T5551212\n1eb";
    s += c & 128 ? 'y' : 'n';
    s += c & 4 ? 's' : 'd';
    s += dif[c & 3];
    s += "n\n" + std::to_string(-zonewest) + "\n";
    s += c & 16 ? "1 " : "0 ";
    s += c & 8 ? "1\n" : "0\n";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    std::uint8_t c = in.byte(), rz = in.byte();
    std::uint8_t kind = in.byte(), year = in.byte(), day = in.byte(), before = in.byte();
    double dosoff = offset(in.byte(), in.byte()), cmosoff = offset(in.byte(), in.byte());
    double dosppm = static_cast<std::int8_t>(in.byte()) * 4.0, cmosppm = static_cast<std::int8_t>(in.byte()) * 4.0;
    peer::Nanos delay = in.byte() * peer::kMs;
    peer::Nanos sooner = in.byte() * 110 * peer::kMs;
    sooner += in.byte() % 110 * peer::kMs;

    int zonewest = 5 + (rz >> 2 & 3);
    bool manual = rz & 16;
    bool rings = !manual && (rz & 128);
    vpc::Setup setup = fuzz::fastsetup();
    if (manual) setup.stdintext = "y\n";
    static const vpc::Setup::Rtc rtcs[3] = {vpc::Setup::RtcOk, vpc::Setup::RtcCarry, vpc::Setup::RtcNone};
    setup.rtc = rtcs[(rz & 3) % 3];
    setup.zonewest = zonewest;
    double standard = instant(kind, year, day) - before;
    setup.utc = utcof(standard, zonewest) - (indaylight(standard) ? 3600 : 0);
    setup.clockoffset = dosoff;
    setup.cmosoffset = cmosoff;
    setup.clockppm = dosppm;
    setup.cmosppm = cmosppm;

    fuzz::CallSetup cs;
    cs.utcdif = -zonewest;
    cs.dsflag = c & 16;
    cs.atflag = c & 8;
    cs.rtcok = setup.rtc == vpc::Setup::RtcOk;
    cs.wrtdif = (c & 3) == 0 ? 0 : (c & 3) == 1 ? 1 : 2;
    cs.difbefore = c & 64 ? records.substr(0, records.size() - 2) : records;
    cs.clockppm = dosppm;
    cs.cmosppm = cmosppm;
    fuzz::clear();
    cs.manual = manual;
    fuzz::putfile("krondal.cfg", config(c, zonewest, manual));
    fuzz::putfile("krondal.dif", cs.difbefore);

    fuzz::Pc pc(setup);
    vpc::Machine &m = pc.m;
    peer::Wire phone(m);  // a: the modem, b: the service
    phone.setdelay(delay, delay);
    peer::ServiceSetup ss;
    ss.utc0 = setup.utc;
    ss.sessionlength = session - sooner;
    if (rz & 64) ss.faults.push_back(peer::Fault{peer::Fault::WideDst, 1});
    peer::ModemSetup ms;
    ms.dialtime = kSec;
    if (rings) ms.outcomes = {peer::Outcome{peer::Outcome::Chatter}};
    // Dialled by hand, the service's hang-up drops every status line of
    // the port at once.
    std::optional<peer::Service> service;
    std::optional<peer::Modem> modem;
    // The machine is kept from run to run: its port's own delay too.
    m.setlinedelay(0, manual ? delay : 0, manual ? delay : 0);
    if (manual) {
        service.emplace(m, m.line(0), ss);
        service->start();
    } else {
        service.emplace(m, phone.b, ss);
        modem.emplace(m, m.line(0), phone.a, ms);
    }
    fuzz::CallWatch watch(m, 0);
    vpc::Result r = watch.run(krondal, c & 32 ? std::vector<std::string>{"-d"} : std::vector<std::string>{},
                              rings ? ringbound : bound);
    watch.finish(r, fuzz::getfile("krondal.dif"));
    fuzz::show(r, m.sent(0));
    watch.verify(cs);
    return 0;
}
