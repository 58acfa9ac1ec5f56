// What the whole-call tests share: a call of the program (krondal or
// krondalb, whichever core the test links) on the virtual PC with the
// stand-ins, set up by runner options in a directory of its own, and the
// figures read back from the machine and the console.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/diflog_fixture.h"
#include "driver/driver.h"
#include "tests/support/scenario.h"
#include "tests/support/tracehint.h"

namespace calltest {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

// One BIOS tick in seconds.
constexpr double kTick = 65536.0 / 1193182.0;
// How near the DOS clock is to true time after a set: half a tick, as DOS
// keeps whole ticks, and a few milliseconds of the service's own marker.
// A set a tick off is outside it.
constexpr double kSetSlack = kTick / 2 + 0.003;

// The default power-on time of every call: 1997-12-08 17:00:00 UTC, local
// 10:00 Mountain Standard Time.
const std::string kUtc = "1997-12-08 17:00:00";

const std::string kBanner = "\nKRONDAL/DORP Version of Dec 08 1997 \n";
const std::string kNoConfig = "\n can't open file krondal.cfg, use default configuration.";
const std::string kHangup = "%+++ATH0\rATZ\r";
const std::string kAbort = "Abnormal program termination\r\n";

// krondal.cfg: the dial text, the seven option characters, the UTC
// difference and the two flags.
inline std::string cfgfile(const std::string &dial, const std::string &opts, const std::string &zone = "m",
                           const std::string &flags = "1 1")
{
    return dial + "\r\n" + opts + "\r\n" + zone + "\r\n" + flags + "\r\n";
}

struct Call {
    vpc::Result r;
    double dos = 0, cmos = 0;  // each clock minus true local time at the end
    double startlocal = 0;     // true local time at power-on, Unix-style seconds
    double endlocal = 0;
    double seconds = 0;        // virtual time of the whole run
    int pulses = 0;
    int attempts = 0;
    std::string sent;          // every byte the program sent to the modem
    std::string heard;         // every byte that reached the service
    bool serviceup = false;    // the service still in session at the end
    bool modemonline = false;  // the modem still has a call at the end
    std::uint8_t portlines = 0;  // DTR, RTS, OUT2 as the port drives them at the end
    double advancems = 0;      // the marker advance the service settled on

    // What went back to the service after the dial command: the echoed markers.
    std::string echoes() const
    {
        std::size_t dial = sent.rfind("ATD");
        std::size_t from = dial == std::string::npos ? 0 : sent.find('\r', dial) + 1;
        std::size_t to = sent.find('%', from);
        return sent.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
};

// Runs the program once: `args` are runner options ("--modem busy", ...,
// "--", program arguments); the power-on time is kUtc unless they say
// otherwise. `cfg` is written as krondal.cfg first when it is not empty.
inline Call run(diftest::Disk &disk, std::vector<std::string> args, const std::string &cfg = "",
                const std::string &input = "")
{
    if (!cfg.empty()) disk.put("krondal.cfg", cfg);
    args.insert(args.begin(), {"--utc", kUtc});
    scenario::Options o;
    std::string err = scenario::parse(args, o);
    EXPECT_EQ(err, "");
    o.setup.diskdir = disk.dir.string();
    o.setup.stdintext = input;
    scenario::Call call(o);
    Call c;
    c.startlocal = call.machine().truelocal();
    c.r = call.run(krondal);
    vpc::Machine &m = call.machine();
    c.dos = m.dosminustrue();
    c.cmos = m.cmosminustrue();
    c.endlocal = m.truelocal();
    c.seconds = static_cast<double>(m.now()) * 1e-9;
    c.pulses = m.pulses();
    c.attempts = call.modem() ? call.modem()->attempts() : 0;
    c.sent = m.sent(call.uart());
    c.heard = call.service().heard();
    c.serviceup = call.service().insession();
    c.modemonline = call.modem() && call.modem()->online();
    c.portlines = m.line(call.uart()).farlines();
    c.advancems = call.service().advancems();
    return c;
}

inline Call run(std::vector<std::string> args, const std::string &cfg = "", const std::string &input = "")
{
    diftest::Disk disk;
    return run(disk, std::move(args), cfg, input);
}

inline int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

// Local Unix-style seconds of "YY-MM-DD HH:MM:SS" (years 80 to 99 in the 1900s).
inline double localof(const std::string &yy, const std::string &mo, const std::string &dd, const std::string &hh,
                      const std::string &mi, const std::string &ss)
{
    int y = std::stoi(yy);
    return diftest::utcof(y < 80 ? 2000 + y : 1900 + y, std::stoi(mo), std::stoi(dd), std::stoi(hh),
                          std::stoi(mi), std::stoi(ss));
}

// A record of krondal.dif: received time, computer and CMOS differences;
// the CMOS unit is the line end in a record without a CMOS part.
struct Record {
    double time;
    double comp;
    char compunit;
    double cmos;
    char cmosunit;
};

// The whole records, each on a line of its own.
std::vector<Record> records(const std::string &file);

std::vector<double> rates(const std::string &out);

// The comparison that ends a call in which the clocks were set: what it
// says of the computer clock and the CMOS clock.
struct Comparison {
    bool found = false;
    double computer = 0;  // printed difference, seconds, signed
    int ticks = 0;
    double comptime = 0;  // computer time shown, local seconds with hundredths
    double velmtime = 0;  // received time shown
    bool cmosfound = false;
    double cmos = 0;      // printed CMOS difference, signed (0 when it agrees)
};

Comparison comparison(const std::string &out);

// The tick count printed is the difference in seconds times 18.2, cut
// toward zero; the seconds printed are rounded to the millisecond.
inline void expectticks(const Comparison &k)
{
    double exact = std::abs(k.computer) * 18.2, rounding = 0.0005 * 18.2;
    EXPECT_GE(k.ticks, std::floor(exact - rounding)) << k.computer << " s";
    EXPECT_LE(k.ticks, exact + rounding) << k.computer << " s";
}

// The clocks after a call that set them: the DOS clock set to the time
// since the second the marker completes on, to within half a tick (DOS
// keeps whole ticks, and the tick's phase runs on); the CMOS clock within
// a second; the comparison true to what the machine knows.
inline void expectset(const Call &c, int baud)
{
    const std::string &out = c.r.out;
    EXPECT_EQ(count(out, "\n Computer clock set.\n CMOS clock set."), 1) << out;
    EXPECT_NEAR(c.dos, 0.0, kSetSlack) << baud << " bit/s";
    EXPECT_LE(std::abs(c.cmos), 1.0 + 1e-6);
    Comparison k = comparison(out);
    ASSERT_TRUE(k.found) << out;
    // The line compared is one the service sent during the call.
    EXPECT_GE(k.velmtime, c.startlocal);
    EXPECT_LE(k.velmtime, c.endlocal);
    // What was printed is what the machine knows, to a tick or two.
    EXPECT_NEAR(k.computer, c.dos, 2 * kTick);
    EXPECT_NEAR(k.comptime - k.velmtime, k.computer, kTick + 0.001);  // the tick share, rounded
    expectticks(k);
    EXPECT_TRUE(k.cmosfound) << out;
    EXPECT_NEAR(k.cmos, c.cmos, 1.0 + 1e-6);
}

}  // namespace calltest
