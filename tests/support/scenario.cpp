/*
 * Turns command-line words into an Options record, builds a virtual PC with a time service on one
 * of its serial ports, runs a program's entry function on it and reports the outcome as JSON.
 * parse fills the Options; the Call constructor takes them, settles which UART is wired, and joins
 * the service to it through a modem and a telephone wire, or directly in manual mode. run comes
 * next, and report last, since it reads the clocks and counters as the run left them. Parsing
 * helpers return false on bad text, and parse turns that into a message; an empty message means
 * success.
 */
#include "tests/support/scenario.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "peer/calendar.h"
#include "platform/vpc/trace.h"
#include "tests/support/pcstate.h"

namespace scenario {

namespace {

// Comparing `used` with the size rejects trailing text, so "12x" fails although stod reads 12 from
// it. Empty, non-numeric and out-of-range text makes stod throw, which becomes false here. After
// trailing text v has already been overwritten, so use it only when the result is true.
bool number(const std::string &text, double &v)
{
    try {
        std::size_t used = 0;
        v = std::stod(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// Goes through a double, so "7.0" and "1e3" count as whole numbers and "7.5" does not. The 1e15
// limit keeps the value where a double holds each whole number exactly, and it also turns away
// infinity before the cast.
bool integer(const std::string &text, long &v)
{
    double x;
    if (!number(text, x) || x != std::floor(x) || std::abs(x) > 1e15) return false;
    v = static_cast<long>(x);
    return true;
}

// Empty parts are kept: "a,,b" gives three parts and "" gives one empty part. The result therefore
// has at least one element, and callers read parts[0] without a check.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = text.find(sep, from);
        // At the last part `at` is npos, and the huge length is clipped to the end of the text. A
        // trailing separator leaves `from` equal to the size, which substr accepts and answers
        // with an empty part.
        parts.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// "7", "-2", "7,nodst", "m" (also p, c, e, z), "p,dst".
bool parsezone(const std::string &text, vpc::Setup &s)
{
    std::vector<std::string> parts = split(text, ',');
    if (parts.size() > 2) return false;
    const std::string &z = parts[0];
    // Hours count westward, so "-1" is one hour east of UTC. A bare number keeps daylight saving
    // on, and "z" turns it off.
    long west = 0;
    bool dst = true;
    if (z == "m" || z == "M") west = 7;
    else if (z == "p" || z == "P") west = 8;
    else if (z == "c" || z == "C") west = 6;
    else if (z == "e" || z == "E") west = 5;
    else if (z == "z" || z == "Z") west = 0, dst = false;
    else if (!integer(z, west) || west < -23 || west > 23) return false;
    // Read after the zone itself so that the suffix wins over the zone's own default: "z,dst" ends
    // with daylight saving on, "7,nodst" with it off.
    if (parts.size() == 2) {
        if (parts[1] == "nodst") dst = false;
        else if (parts[1] == "dst") dst = true;
        else return false;
    }
    // Stored once both parts have been accepted, so a false return leaves the setup as it was.
    s.zonewest = static_cast<int>(west);
    s.usdst = dst;
    return true;
}

// "dos", "cmos" or both: whose sets are accepted and ignored.
bool parseignore(const std::string &text, vpc::Setup &s)
{
    // Both flags are cleared first, so a repeated --ignore-sets replaces the earlier one:
    // "dos,cmos" followed by "cmos" leaves just the CMOS flag set. An empty word is refused.
    s.dosignoresets = s.rtcignoresets = false;
    for (const std::string &w : split(text, ',')) {
        if (w == "dos") s.dosignoresets = true;
        else if (w == "cmos") s.rtcignoresets = true;
        else return false;
    }
    return true;
}

// Base addresses in hexadecimal ("2f8"), or the standard COM numbers 1 to 4.
bool parseports(const std::string &text, std::vector<int> &ports)
{
    // The position in this table is the port's index, 0 to 3, which the Call constructor uses to
    // index comfitted. "2F8" and "2" both give 1. A port named twice is listed twice, which merely
    // sets the same flag again there.
    static const char *const names[4] = {"3f8", "2f8", "3e8", "2e8"};
    ports.clear();
    for (std::string p : split(text, ',')) {
        // The cast to unsigned char matters because tolower is undefined for negative values,
        // which a plain char above 0x7f can be.
        for (char &c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int found = -1;
        for (int i = 0; i < 4; ++i)
            if (p == names[i] || p == std::to_string(i + 1)) found = i;
        if (found < 0) return false;
        ports.push_back(found);
    }
    return true;
}

// Seconds since the Unix epoch with their fraction, the same scale that utctext hands to gmtime_r.
double nowutc()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// The final %c is there to catch trailing text: a clean time converts six fields, and anything
// after the seconds makes it seven and is refused. Seconds may be a fraction and may reach 60, for
// a leap second, which then lands on the start of the next minute. utc is written only on success.
bool parseutc(const std::string &text, double &utc)
{
    int y, mo, d, h, mi;
    double sec;
    char tail;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%lf%c", &y, &mo, &d, &h, &mi, &sec, &tail) != 6) return false;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 ||
        sec >= 61)
        return false;
    // The time of day is added in seconds: 01:02:03.5 gives (1 * 60 + 2) * 60 = 3720, plus 3.5.
    utc = static_cast<double>(peer::daysof(y, mo, d) * 86400 + (h * 60 + mi) * 60) + sec;
    return true;
}

// The cast drops the fraction of a second. The layout is one that parseutc reads, so a time can
// make the round trip to the whole second.
std::string utctext(double utc)
{
    std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The defaults and option names are written out by hand here, so a change in parse needs the same
// change in this text. Only the trace categories are taken from the code that defines them.
std::string usage(const std::string &prog)
{
    return "usage: " + prog + " [options] [-- program arguments]\n"
           "Runs the program once on the virtual PC, in the current directory, with a modem\n"
           "and the time service on the COM port that ./krondal.cfg names (COM1 without it).\n"
           "\n"
           "  --utc 'YYYY-MM-DD HH:MM:SS'  true UTC at power-on (default: now)\n"
           "  --zone Z             local rule: hours west of UTC (\"7\", \"-1\"), or m, p, c, e, z;\n"
           "                       \",nodst\" for no US daylight saving (default 7)\n"
           "  --clock-offset S     DOS clock minus true local time at power-on, seconds\n"
           "  --cmos-offset S      CMOS clock minus true local time at power-on, seconds\n"
           "  --clock-ppm P        rate error of the BIOS tick counter\n"
           "  --cmos-ppm P         rate error of the CMOS clock\n"
           "  --dos VERSION        the DOS: from 3.3 on, setting its date or time also sets\n"
           "                       the CMOS clock (default 3.2, which leaves it); freedos:\n"
           "                       as 3.3, and setting its date reloads its time from the\n"
           "                       CMOS clock's whole second\n"
           "  --rtc ok|carry|none  the real-time clock runs, is not running (its reads fail\n"
           "                       until a set starts it), or is not fitted\n"
           "  --ignore-sets dos,cmos  DOS (the time) and/or the BIOS (the CMOS clock) accept a\n"
           "                       set and ignore it, as DOSBox does\n"
           "  --modem O[,O...]     outcome of each dial attempt (the last repeats):\n"
           "                       connect:SPEED, connect:none, busy, no-answer, no-carrier,\n"
           "                       no-dialtone, error, silent, no-echo, manual (default connect:1200),\n"
           "                       chatter (RINGING every 6 s and never a result)\n"
           "  --modem-follows-speed  after CONNECT the modem runs its port at the line speed\n"
           "  --rts-cts            the modem uses hardware flow control: it sends to the PC\n"
           "                       only while the port raises RTS\n"
           "  --modem-ignores-dtr  the modem stays online when DTR drops (as after AT&D0)\n"
           "  --modem-dcd-always   the modem shows DCD with or without a call (as after AT&C0,\n"
           "                       and as an emulator's line)\n"
           "  --uart 8250|fifo|held  what the receiver holds unread: the 8250's one register\n"
           "                       (default), a 16550's FIFO left on, or all of it, as an\n"
           "                       emulator's line that waits (QEMU)\n"
           "  --dsr-delay S|never  the modem raises DSR S seconds after power-on, or never\n"
           "  --dial-time S        from the dial command to the call result (default 8)\n"
           "  --service-fault F    a fault of the service, repeatable: skip:N, repeat:N,\n"
           "                       other-minute:N, other-dst:N, garble:N, no-marker:N, long:N,\n"
           "                       bit7:N, silent:N, carrier-lost:N (N counts time-code lines),\n"
           "                       wide-dst:N (from line N on, a four-digit daylight-saving code)\n"
           "  --session S          the service hangs up S seconds after its greeting (default 75)\n"
           "  --no-calibrate       the service keeps its default advance\n"
           "  --line-delay MS[,MS] telephone line delay each way (or out, back), milliseconds\n"
           "  --com N              wire the program's COMN whatever the configuration says\n"
           "  --ports A[,A...]     serial ports fitted, by base address (3f8, 2f8, 3e8, 2e8) or\n"
           "                       standard COM number (1 to 4); POST lists those it finds as\n"
           "                       COM1, COM2, ... (default 3f8, 2f8 and the wired one)\n"
           "  --post ibm|four      where POST looks for serial ports: 3f8 and 2f8 as IBM's\n"
           "                       (default), or also 3e8 and 2e8 as many later BIOSes\n"
           "  --lpt present|absent|dead  the printer port\n"
           "  --disk-free BYTES    bytes the disk takes before writes fail\n"
           "  --read-only NAME     the file NAME has DOS's read-only attribute (repeatable)\n"
           "  --port-cost NS       virtual time of one port access (default 1000)\n"
           "  --bios-cost NS       virtual time of one BIOS call (default 5000)\n"
           "  --input TEXT         the program's standard input (default: this one's)\n"
           "  --input-at S         the user types the input S seconds after power-on\n"
           "  --typed-at S         the user types the input's first line but its Enter S\n"
           "                       seconds after power-on, the rest at --input-at\n"
           "  --ctrl-break S       the user presses Ctrl-Break S seconds after power-on\n"
           "  --hold AT:S          the program is held up S seconds (a TSR, a held Pause key)\n"
           "                       at its first call AT seconds after power-on\n"
           "  --realtime           virtual time never runs ahead of the wall clock\n"
           "  --report FILE        after the run, one JSON object: exit, aborted, dos_minus_true,\n"
           "                       cmos_minus_true, pulses, sent, virtual_seconds, attempts,\n"
           "                       overruns, marks, advance_ms\n"
           "  --state FILE         one PC from call to call: start from the clocks, zone and\n"
           "                       rates that FILE holds (when it exists) and keep them there\n"
           "                       at the end; options given again replace them\n"
           "  --after T            with --state: T passes before this call, the PC on and its\n"
           "                       clocks running (seconds, or with s, m, h or d: 1d, 6h)\n"
           "  --help               this text\n"
           "\n"
           "KRONDAL_TRACE=uart,clock (or all) traces the virtual PC on standard error: each\n"
           "port access, BIOS and DOS call the program makes, with its virtual time.\n"
           "Categories: " + std::string(vpc::tracenames()) + ".\n";
}

// Works from left to right and returns at the first error, leaving `o` partly filled, so a caller
// must not use it after a message. --service-fault and --read-only add to their lists when
// repeated. --help just sets its flag and the scan goes on, so a bad option after it is still
// reported.
std::string parse(const std::vector<std::string> &argv, Options &o)
{
    bool utcgiven = false;
    std::vector<std::string> given;  // the valued options this call names
    double after = 0;
    std::size_t i = 0;
    for (; i < argv.size(); ++i) {
        const std::string &a = argv[i];
        // Steps past the "--" itself, so that `i` marks the program's first argument when the loop
        // ends. Without a "--" the loop ends at argv.size() and the program gets no arguments.
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--modem-follows-speed") {
            o.modem.followspeed = true;
            continue;
        }
        if (a == "--rts-cts") {
            o.modem.rtscts = true;
            continue;
        }
        if (a == "--modem-ignores-dtr") {
            o.modem.ignoresdtr = true;
            continue;
        }
        if (a == "--modem-dcd-always") {
            o.modem.dcdalways = true;
            continue;
        }
        if (a == "--realtime") {
            o.setup.realtime = true;
            continue;
        }
        if (a == "--no-calibrate") {
            o.service.calibrate = false;
            continue;
        }
        // Options that take a value must stand both here and in the chain below. This table lets
        // an unknown name be told from a known one whose value is missing; a name present only in
        // the chain is refused before the chain is reached.
        static const char *const valued[] = {
            "--utc",        "--zone",         "--clock-offset", "--cmos-offset", "--clock-ppm",  "--cmos-ppm",
            "--rtc",        "--modem",        "--dsr-delay",    "--dial-time",   "--service-fault", "--session",
            "--dos",        "--line-delay", "--com",          "--ports",        "--post",        "--lpt",         "--disk-free",  "--port-cost",
            "--bios-cost",  "--input",        "--report",       "--ignore-sets",  "--state",      "--after",
            "--ctrl-break", "--input-at",   "--typed-at",    "--uart",         "--read-only",  "--hold",
        };
        bool known = false;
        for (const char *name : valued) known = known || a == name;
        if (!known) return "unknown option " + a;
        if (i + 1 >= argv.size()) return a + " needs a value";
        // The next word is taken whatever it looks like, so "--clock-offset -3" works, and so
        // would a value that begins with two dashes.
        const std::string &v = argv[++i];
        double x;
        long n;
        std::string bad = "bad value for " + a + ": " + v;
        given.push_back(a);
        if (a == "--utc") {
            if (!parseutc(v, o.setup.utc)) return bad;
            utcgiven = true;
        } else if (a == "--zone") {
            if (!parsezone(v, o.setup)) return bad;
        } else if (a == "--clock-offset") {
            if (!number(v, o.setup.clockoffset)) return bad;
        } else if (a == "--cmos-offset") {
            if (!number(v, o.setup.cmosoffset)) return bad;
        } else if (a == "--clock-ppm") {
            if (!number(v, o.setup.clockppm)) return bad;
        } else if (a == "--cmos-ppm") {
            if (!number(v, o.setup.cmosppm)) return bad;
        } else if (a == "--rtc") {
            if (v == "ok") o.setup.rtc = vpc::Setup::RtcOk;
            else if (v == "carry") o.setup.rtc = vpc::Setup::RtcCarry;
            else if (v == "none") o.setup.rtc = vpc::Setup::RtcNone;
            else return bad;
        } else if (a == "--ignore-sets") {
            if (!parseignore(v, o.setup)) return bad;
        } else if (a == "--modem") {
            // Dropping the present list makes the option replace the default outcome instead of
            // adding to it.
            o.modem.outcomes.clear();
            for (const std::string &w : split(v, ',')) {
                peer::Outcome out;
                if (!peer::parseoutcome(w, out)) return bad;
                o.modem.outcomes.push_back(out);
            }
            // The list cannot be empty here: split gives at least one word, and a word that fails
            // to parse has already returned.
            o.manual = o.modem.outcomes[0].kind == peer::Outcome::Manual;
            // Refuses each mixture: in "busy,manual" the second kind differs from the first, and
            // "manual,manual" is caught by the size.
            for (const peer::Outcome &out : o.modem.outcomes)
                if ((out.kind == peer::Outcome::Manual) != o.manual || (o.manual && o.modem.outcomes.size() > 1))
                    return "manual stands alone: no modem, no attempts";
        } else if (a == "--dsr-delay") {
            if (v == "never") {
                o.modem.dsrnever = true;
            } else {
                if (!number(v, x) || x < 0) return bad;
                // Seconds become nanoseconds: 1.5 is stored as 1500000000. The other options given
                // in seconds and kept as Nanos are scaled the same way.
                o.modem.dsrdelay = static_cast<peer::Nanos>(x * 1e9);
            }
        } else if (a == "--dial-time") {
            if (!number(v, x) || x < 0) return bad;
            o.modem.dialtime = static_cast<peer::Nanos>(x * 1e9);
        } else if (a == "--service-fault") {
            peer::Fault f;
            if (!peer::parsefault(v, f)) return bad;
            o.service.faults.push_back(f);
        } else if (a == "--session") {
            if (!number(v, x) || x <= 0) return bad;
            o.service.sessionlength = static_cast<peer::Nanos>(x * 1e9);
        } else if (a == "--line-delay") {
            std::vector<std::string> parts = split(v, ',');
            double out, back;
            if (parts.size() > 2 || !number(parts[0], out) || out < 0) return bad;
            // One figure serves both directions. "100" gives 100 ms each way, "100,250" gives 100
            // ms out and 250 ms back; the factor 1e6 takes milliseconds to nanoseconds.
            back = out;
            if (parts.size() == 2 && (!number(parts[1], back) || back < 0)) return bad;
            o.delayout = static_cast<peer::Nanos>(out * 1e6);
            o.delayback = static_cast<peer::Nanos>(back * 1e6);
        } else if (a == "--com") {
            if (!integer(v, n) || n < 1 || n > 4) return bad;
            // Kept from zero: "--com 2" stores 1. The Call constructor takes a negative value to
            // mean that no port was given.
            o.com = static_cast<int>(n - 1);
        } else if (a == "--ports") {
            if (!parseports(v, o.ports)) return bad;
        } else if (a == "--dos") {
            if (v == "freedos") {
                o.setup.dossetscmos = o.setup.dosdatereloads = true;
            } else {
                if (!number(v, x) || x < 1 || x >= 100) return bad;
                // The small margin keeps a version that rounds to just under 3.3 on the 3.3 side,
                // while 3.2 stays below it.
                o.setup.dossetscmos = x >= 3.3 - 1e-9;
                // Undoes an earlier "--dos freedos", which had set both flags.
                o.setup.dosdatereloads = false;
            }
        } else if (a == "--post") {
            if (v == "ibm") o.setup.postfour = false;
            else if (v == "four") o.setup.postfour = true;
            else return bad;
        } else if (a == "--lpt") {
            if (v == "present") o.setup.lpt = vpc::Setup::LptPresent;
            else if (v == "absent") o.setup.lpt = vpc::Setup::LptAbsent;
            else if (v == "dead") o.setup.lpt = vpc::Setup::LptDead;
            else return bad;
        } else if (a == "--port-cost" || a == "--bios-cost") {
            if (!integer(v, n) || n < 0) return bad;
            (a == "--port-cost" ? o.setup.portcost : o.setup.bioscost) = n;
        } else if (a == "--disk-free") {
            if (!integer(v, n) || n < 0) return bad;
            o.setup.diskfree = n;
        } else if (a == "--read-only") {
            o.setup.readonly.push_back(v);
        } else if (a == "--input") {
            o.setup.stdintext = v;
            // Set even for an empty text, so --input with an empty value still takes the place of
            // the real standard input.
            o.setup.realstdin = false;
        } else if (a == "--report") {
            o.report = v;
        } else if (a == "--state") {
            o.state = v;
        } else if (a == "--after") {
            // Only read here. It is applied by the load at the end, because --state may come later
            // on the command line.
            if (!pcstate::span(v, after)) return bad;
        } else if (a == "--hold") {
            // AT:SECONDS
            double at = 0, span = 0;
            // "12:3.5" holds the program for 3.5 s at its first call from 12 s on. A missing side
            // is refused because number fails on empty text, and a second colon because it would
            // be left over after the second figure.
            std::size_t colon = v.find(':');
            if (colon == std::string::npos || !number(v.substr(0, colon), at) || !number(v.substr(colon + 1), span) ||
                at < 0 || span < 0)
                return bad;
            o.setup.holdat = static_cast<peer::Nanos>(at * 1e9);
            o.setup.holdfor = static_cast<peer::Nanos>(span * 1e9);
        } else if (a == "--uart") {
            if (v == "8250") o.setup.uartrx = 0;
            else if (v == "fifo") o.setup.uartrx = 1;
            else if (v == "held") o.setup.uartrx = 2;
            else return bad;
        } else if (a == "--input-at") {
            if (!number(v, x) || x < 0) return bad;
            o.setup.stdinat = static_cast<peer::Nanos>(x * 1e9);
        } else if (a == "--typed-at") {
            if (!number(v, x) || x < 0) return bad;
            o.setup.typedat = static_cast<peer::Nanos>(x * 1e9);
        } else if (a == "--ctrl-break") {
            if (!number(v, x) || x < 0) return bad;
            o.setup.ctrlbreak = static_cast<peer::Nanos>(x * 1e9);
        } else {
            return "unknown option " + a;
        }
    }
    o.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
    // The wall clock is read only when no --utc was given, and before the load below, which thus
    // receives a filled utc in either case.
    if (!utcgiven) o.setup.utc = nowutc();
    bool aftergiven = std::find(given.begin(), given.end(), "--after") != given.end();
    if (o.state.empty()) return aftergiven ? "--after needs --state" : "";
    // Must come last: the load needs the finished setup and the names in `given`, which tell it
    // which settings this call chose for itself. Its message becomes the result of parse.
    return pcstate::load(o.state, after, aftergiven, given, o.setup);
}

// Returns an index from 0 to 3. A missing file, a short one or an unusable entry gives 0, that is
// COM1. *address is set to true when the port was named by its hexadecimal address and is
// otherwise left alone, so the caller must start it at false.
int cfgport(const std::string &dir, bool *address)
{
    std::ifstream f(dir + "/krondal.cfg", std::ios::binary);
    if (!f) return 0;
    std::vector<std::string> lines;
    std::string line;
    std::string rest;  // the text after line 3
    while (std::getline(f, line)) {
        // Tested before the line is pushed, so the fourth line is the first one kept. It is added
        // with any carriage return still on it, which the scans below skip as white space or pass
        // over.
        if (lines.size() >= 3) rest += line + "\n";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.size() < 2 || lines[1].empty()) return 0;
    char c = lines[1][0];
    if (c >= '1' && c <= '4') return c - '1';
    if (c != 'h' && c != 'H') return 0;
    // As the reader takes it: the two flags, the rest of their line, then
    // the address in hexadecimal.
    int ds, at, used = 0;
    // %n stores how many characters were read and does not count in the result, so 2 means both
    // flags were there. With "0 1 x", a line end and "2f8", `used` is 3, the search from there
    // finds the line end at 5, and the address is read from 6.
    if (std::sscanf(rest.c_str(), "%d %d%n", &ds, &at, &used) != 2) return 0;
    std::size_t eol = rest.find('\n', static_cast<std::size_t>(used));
    unsigned addr = 0;
    if (eol == std::string::npos || std::sscanf(rest.c_str() + eol + 1, " %x", &addr) != 1) return 0;
    for (int i = 0; i < 4; ++i) {
        // An address that is not one of the four standard bases falls through to COM1 with
        // *address untouched.
        if (addr == pc::kComBase[i]) {
            if (address) *address = true;
            return i;
        }
    }
    return 0;
}

// The order matters: the ports are settled before the machine is made or reset, POST's list can be
// asked for only after that, and the peers are attached once the UART is known. A machine passed
// in `onto` is reset and borrowed, not owned, so it must outlive this object, as run and report
// still use it.
Call::Call(const Options &o, vpc::Machine *onto) : o_(o)
{
    bool address = false;
    // --com wins over the configuration file, which is then not read, and `address` stays false.
    int named = o.com >= 0 ? o.com : cfgport(o.setup.diskdir, &address);
    // The program reaches COMn at the address POST listed for it; a COMn it
    // did not list leaves the UART at COMn's standard address unused.
    uart_ = named;
    vpc::Setup s = o.setup;
    // A --ports list replaces the fitted set entirely. Without one, the wired port is added to
    // those the setup already has.
    if (!o.ports.empty()) {
        for (bool &fitted : s.comfitted) fitted = false;
        for (int p : o.ports) s.comfitted[p] = true;
    } else {
        s.comfitted[uart_] = true;
    }
    if (onto) {
        onto->reset(s);
        machine_ = onto;
    } else {
        own_ = std::make_unique<vpc::Machine>(s);
        machine_ = own_.get();
    }
    // Finds the UART behind the listed address. With "--ports 3f8,2e8 --post four --com 2", POST
    // lists 2e8 as COM2, so `named` is 1 but uart_ becomes 3. Skipped when the configuration gave
    // an address, since that already names the UART itself.
    for (int i = 0; i < 4 && !address; ++i)
        if (machine_->comword(named) == pc::kComBase[i]) uart_ = i;
    peer::ServiceSetup ss = o.service;
    ss.utc0 = s.utc;  // virtual time 0 is power-on
    // With no modem the service sits directly on the UART's line, the delays go on that line, and
    // the service is started here because no dialled call will do it. modem_ stays null, which
    // report allows for.
    if (o.manual) {
        machine_->setlinedelay(uart_, o.delayout, o.delayback);
        service_ = std::make_unique<peer::Service>(*machine_, machine_->line(uart_), ss);
        service_->start();
    } else {
        // The wire is made first because the service and the modem are each built on one of its
        // ends.
        phone_ = std::make_unique<peer::Wire>(*machine_);
        phone_->setdelay(o.delayout, o.delayback);  // a: the modem, b: the service
        service_ = std::make_unique<peer::Service>(*machine_, phone_->b, ss);
        modem_ = std::make_unique<peer::Modem>(*machine_, machine_->line(uart_), phone_->a, o.modem);
    }
}

Call::~Call() = default;

// The state is saved after the program ends, so that the next call with the same file goes on from
// there. A failed save prints a warning and leaves the program's result unchanged.
vpc::Result Call::run(int (*entry)(int, char **))
{
    vpc::Result r = machine_->run(entry, o_.args);
    if (!o_.state.empty() && !pcstate::save(o_.state, *machine_))
        std::fprintf(stderr, "cannot write the PC's state to %s\n", o_.state.c_str());
    return r;
}

std::string jsonstring(const std::string &s)
{
    std::string j = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': j += "\\\""; break;
        case '\\': j += "\\\\"; break;
        case '\n': j += "\\n"; break;
        case '\r': j += "\\r"; break;
        case '\t': j += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                // Room for the six characters of the escape and the terminating null.
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04x", c);
                j += u;
            } else {
                j += static_cast<char>(c);
            }
        }
    }
    return j + "\"";
}

// Call it after run, as the figures are read from the machine, modem and service at the moment of
// the call. Attempts are 0 when there is no modem, and the machine's nanoseconds are turned into
// seconds.
std::string Call::report(const vpc::Result &r) const
{
    vpc::Machine &m = *machine_;
    char nums[512];
    std::snprintf(nums, sizeof nums,
                  "{\"exit\": %d, \"aborted\": %s, \"dos_minus_true\": %.6f, \"cmos_minus_true\": %.6f, "
                  "\"pulses\": %d, \"virtual_seconds\": %.6f, \"attempts\": %d, \"overruns\": %d, "
                  "\"marks\": %zu, \"advance_ms\": %.1f, \"sent\": ",
                  r.status, r.aborted ? "true" : "false", m.dosminustrue(), m.cmosminustrue(), m.pulses(),
                  static_cast<double>(m.now()) * 1e-9, modem_ ? modem_->attempts() : 0, m.overruns(uart_),
                  service_->marks().size(), service_->advancems());
    // The sent text can be of any length, so it is joined on here as a string and kept out of the
    // fixed buffer, whose format stops right after the "sent" key.
    return nums + jsonstring(m.sent(uart_)) + "}";
}

}  // namespace scenario
