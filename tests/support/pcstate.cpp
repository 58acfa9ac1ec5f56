/*
 * Carries the clocks of the virtual PC over from one call to the next as a text file of keys and
 * values. save() writes the machine's clocks as they stand; load() reads them back into a copy of
 * this call's setup, lays the named options over them, and runs a machine on that copy for the
 * time between. What that machine's clocks came to then goes into the caller's setup, so an error
 * return leaves the setup untouched. span() reads the length of that time.
 */
#include "tests/support/pcstate.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace pcstate {

namespace {

// While the PC stays on, something asks DOS the time at least this often,
// so that DOS takes each midnight of the BIOS: its date keeps up.
constexpr double kInUse = 3600.0;

bool has(const std::vector<std::string> &given, const char *name)
{
    return std::find(given.begin(), given.end(), name) != given.end();
}

const char *rtcname(vpc::Setup::Rtc r)
{
    return r == vpc::Setup::RtcOk ? "ok" : r == vpc::Setup::RtcCarry ? "carry" : "none";
}

}  // namespace

// The third conversion is there only to catch text after the unit: "15mm" gives n = 3 and is
// refused. "90" gives n = 1 and keeps the unit s; "15m" gives 15 * 60 = 900.
bool span(const std::string &text, double &seconds)
{
    double v;
    char unit = 's', tail;
    int n = std::sscanf(text.c_str(), "%lf%c%c", &v, &unit, &tail);
    if (n < 1 || n > 2 || v < 0) return false;
    double scale = unit == 's' ? 1 : unit == 'm' ? 60 : unit == 'h' ? 3600 : unit == 'd' ? 86400 : 0;
    if (scale == 0) return false;
    seconds = v * scale;
    return true;
}

std::string load(const std::string &path, double after, bool aftergiven, const std::vector<std::string> &given,
                 vpc::Setup &setup)
{
    std::ifstream f(path);
    if (!f) {
        if (aftergiven) return "--after: no state file " + path + " yet (the first call makes it)";
        return "";
    }
    if (has(given, "--utc")) return "--utc: " + path + " holds the PC and its time (--after moves it on)";
    // Starting from this call's setup keeps what the file does not hold, such as costs and disk
    // size.
    vpc::Setup s = setup;
    // Each of the eight keys sets its own bit, in any order; 1 + 2 + 4 up to 128 makes the 255
    // asked for below. A new key needs a new bit and a new sum.
    int seen = 0;
    std::string key;
    while (f >> key) {
        if (key == "utc") f >> s.utc, seen |= 1;
        else if (key == "zone") {
            std::string dst;
            f >> s.zonewest >> dst;
            s.usdst = dst == "dst";
            seen |= 2;
        } else if (key == "clock-offset") f >> s.clockoffset, seen |= 4;
        else if (key == "cmos-offset") f >> s.cmosoffset, seen |= 8;
        else if (key == "clock-ppm") f >> s.clockppm, seen |= 16;
        else if (key == "cmos-ppm") f >> s.cmosppm, seen |= 32;
        else if (key == "rtc") {
            std::string r;
            f >> r;
            s.rtc = r == "none" ? vpc::Setup::RtcNone : r == "carry" ? vpc::Setup::RtcCarry : vpc::Setup::RtcOk;
            seen |= 64;
        } else if (key == "rtc-dst") {
            int d;
            f >> d;
            s.rtcdst = static_cast<std::uint8_t>(d & 1);
            seen |= 128;
        } else {
            std::string rest;
            std::getline(f, rest);  // a comment, or what a later runner adds
            continue;
        }
        if (!f) break;
    }
    // A value that does not parse, such as "utc abc", ends the loop with the stream failed but
    // short of its end, which is refused even when the bits are complete.
    if (seen != 255 || (!f && !f.eof())) return path + " is not a PC state of these runners";
    // This call's options go first, but for the time and the clocks.
    if (has(given, "--zone")) s.zonewest = setup.zonewest, s.usdst = setup.usdst;
    if (has(given, "--clock-ppm")) s.clockppm = setup.clockppm;
    if (has(given, "--cmos-ppm")) s.cmosppm = setup.cmosppm;
    if (has(given, "--rtc")) s.rtc = setup.rtc;

    // The time between: the machine's clocks run on as they ran.
    s.realstdin = s.passthrough = s.realtime = false;
    // Idles in steps of an hour at most, with a date call between steps: 2.5 hours go as an hour,
    // an hour and the rest. With realtime left on, this loop would last as long as the time it
    // stands for.
    vpc::Machine m(s);
    const vpc::Nanos end = static_cast<vpc::Nanos>(after * 1e9), hour = static_cast<vpc::Nanos>(kInUse * 1e9);
    while (m.now() < end) {
        m.idle(std::min(end - m.now(), hour));
        if (m.now() < end)
            m.exec([] {
                DosDate d;
                dosgetdate(&d);
            });
    }
    setup.utc = m.trueutc();
    setup.zonewest = s.zonewest;
    setup.usdst = s.usdst;
    setup.clockppm = s.clockppm;
    setup.cmosppm = s.cmosppm;
    // A given offset is left out of the machine above and put in only here, so that it holds at
    // the start of this call instead of drifting through the time between.
    if (!has(given, "--clock-offset")) setup.clockoffset = m.dosminustrue();
    if (!has(given, "--cmos-offset")) setup.cmosoffset = m.cmosminustrue();
    // A clock that was stopped but has been started since must be handed on as ok, or the next
    // machine would begin with it stopped again.
    setup.rtc = s.rtc == vpc::Setup::RtcCarry && m.rtcrunning() ? vpc::Setup::RtcOk : s.rtc;
    setup.rtcdst = m.rtcdst();
    return "";
}

bool save(const std::string &path, vpc::Machine &m)
{
    const vpc::Setup &s = m.setup();
    std::ostringstream o;
    // 17 significant digits bring a double back exactly; the default of 6 would round a
    // present-day utc by thousands of seconds.
    o.precision(17);
    o << "# the virtual PC at the end of its last call; krondal-sim --state takes it on\n"
      << "utc " << m.trueutc() << "\n"
      << "zone " << s.zonewest << (s.usdst ? " dst" : " nodst") << "\n"
      << "clock-offset " << m.dosminustrue() << "\n"
      << "cmos-offset " << m.cmosminustrue() << "\n"
      << "clock-ppm " << s.clockppm << "\n"
      << "cmos-ppm " << s.cmosppm << "\n"
      << "rtc " << (s.rtc == vpc::Setup::RtcCarry && m.rtcrunning() ? "ok" : rtcname(s.rtc)) << "\n"
      << "rtc-dst " << int(m.rtcdst()) << "\n";
    // Whole or not at all: a new file put in the old one's place.
    std::string tmp = path + ".new";
    {
        std::ofstream f(tmp, std::ios::trunc);
        f << o.str();
        f.flush();
        if (!f) return false;
    }
    // The temporary name lies in the same folder, so the rename stays within one file system; the
    // inner block has closed the file by now.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace pcstate
