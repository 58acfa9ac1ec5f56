/*
 * Turns the command-line options into a CallSetup and runs the far end of one call from it: a
 * modem with the service behind a telephone wire, or the service straight on the program's port.
 * While the call lasts, bytes pass both ways through the port wire, and markers and their echoes
 * are timed on the caller's clock. Destroying the session writes the record, so its lifetime is
 * the length of the call. The CallSetup and the clock are held by reference and must outlive it.
 */
#include "tools/dorpsim_call.h"

#include "peer/calendar.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace dorp {

namespace {

// The options of the modem and the service are those of the virtual-PC
// runners that make sense on a line of its own; the runners' own reader
// takes them.
const char *const kPeerFlags[] = {"--modem-follows-speed", "--rts-cts", "--no-calibrate"};
// Each of these takes the next argument along, while those in kPeerFlags stand alone. An option in
// the wrong table would swallow its neighbour or leave its own value behind as an unknown
// argument. usage() picks its lines by the same two tables.
const char *const kPeerValues[] = {"--modem", "--dsr-delay", "--dial-time", "--service-fault", "--session", "--line-delay"};

// The last line introduces the lines that usage() appends, so it has to stay last.
const char kUsage[] =
    "  --service-only       no modem: the service starts at the connection (as --modem manual)\n"
    "  --speed BAUD         line speed of a TCP connection without a modem (default 1200)\n"
    "  --ahead SECONDS      the service keeps time SECONDS ahead of the system clock\n"
    "                       (negative: behind), as a service that is off would\n"
    "  --marks FILE         append, for each call, the true time of each marker and of\n"
    "                       each echo to FILE\n"
    "  --verbose            print the calls and their marks on standard output\n"
    "  --progress           print each byte the program sends as it comes (\"sent \" and\n"
    "                       the byte as the marks' record writes bytes), for a test that\n"
    "                       acts on what the stand-ins have heard\n"
    "  --help               this text\n"
    "and these, as for krondal-sim:\n";

bool oneof(const std::string &a, const auto &names)
{
    for (const char *p : names)
        if (a == p) return true;
    return false;
}

// The whole text must be a number: "12x" fails at the 'x', and a value too large for a long fails
// through errno, which is cleared first because strtol leaves it alone on success. The empty text
// needs its own test, as its end pointer also stands on a NUL.
bool integer(const std::string &text, long &v)
{
    char *end = nullptr;
    errno = 0;
    v = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0;
}

std::string isotime(std::int64_t utcns)
{
    // Rounding down keeps the fraction positive before 1970: -1 ns becomes second -1 and 999999
    // us, printed as 23:59:59.999999. Digits below the microsecond are cut off, not rounded.
    std::time_t secs = static_cast<std::time_t>(peer::floordiv(utcns, peer::kSec));
    std::tm tm;
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>((utcns - std::int64_t(secs) * peer::kSec) / 1000));
    return buf;
}

// Bytes as text on one line: CR as \r, other controls and bytes above 126 as \xNN.
std::string escaped(const std::string &bytes)
{
    std::string s;
    // Unsigned, so that a byte such as 0xAA prints as \xAA and is not taken as a negative number.
    // The backslash is doubled to keep a sent backslash and 'r' apart from a carriage return.
    for (unsigned char b : bytes) {
        char buf[8];
        if (b == '\r') s += "\\r";
        else if (b == '\\') s += "\\\\";
        else if (b >= 32 && b < 127) s += static_cast<char>(b);
        else {
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        }
    }
    return s;
}

// Bit 7 is ignored: 0xAA counts as '*' (0x2A) and 0xA3 as '#' (0x23).
bool ismarker(std::uint8_t b) { return (b & 0x7F) == '*' || (b & 0x7F) == '#'; }

}  // namespace

std::string usage()
{
    // The runners' lines for the options taken from them.
    std::string all = scenario::usage("dorpsim"), out = kUsage;
    bool taking = false;
    for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        if (line.starts_with("  --")) {
            // "  --dsr-delay MS" has its next blank at 13, so 11 characters from position 2 give
            // "--dsr-delay". Without a blank the length runs past the end and substr takes the
            // rest.
            std::string name = line.substr(2, line.find(' ', 2) - 2);
            taking = oneof(name, kPeerFlags) || oneof(name, kPeerValues);
        } else if (!line.starts_with("     ")) {
            // Lines indented by five or more blanks continue the option above and share its fate;
            // any other line ends the copying until the next option.
            taking = false;
        }
        if (taking) out += line + "\n";
    }
    return out;
}

std::string parse(const std::vector<std::string> &args, const std::vector<std::string> &valued, CallSetup &c,
                  std::vector<std::string> &other)
{
    std::vector<std::string> peerargs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        bool flag = oneof(a, kPeerFlags);
        bool mine = flag || oneof(a, kPeerValues) || a == "--marks" || a == "--ahead" || a == "--speed";
        // Help wins over whatever was read before it, but not when it stands as the value of an
        // option: "--marks --help" names a file.
        if (a == "--help" || a == "-h") return "help";
        if (a == "--service-only") {
            c.serviceonly = true;
        } else if (a == "--verbose") {
            c.verbose = true;
        } else if (a == "--progress") {
            c.progress = true;
        } else if (flag) {
            peerargs.push_back(a);
        } else if (!mine) {
            other.push_back(a);
            bool takes = false;
            for (const std::string &v : valued) takes |= a == v;
            // The value moves along unread, so one that looks like an option here is not taken for
            // one. If it is missing, the option goes alone and the caller has to complain.
            if (takes && i + 1 < args.size()) other.push_back(args[++i]);
        } else if (i + 1 >= args.size()) {
            return a + " needs a value";
        } else if (oneof(a, kPeerValues)) {
            peerargs.push_back(a);
            peerargs.push_back(args[++i]);
        } else {
            std::string v = args[++i];
            long n;
            if (a == "--marks") {
                c.marks = v;
            } else if (a == "--ahead") {
                char *end = nullptr;
                c.ahead = std::strtod(v.c_str(), &end);
                // Written as a negated range so that "nan", which strtod accepts, is refused too:
                // its comparisons are both false.
                if (v.empty() || *end || !(c.ahead > -100000 && c.ahead < 100000))
                    return "bad value for --ahead: " + v;
            } else {
                if (!integer(v, n) || n < 50 || n > 115200) return "bad value for --speed: " + v;
                c.speed = static_cast<std::int32_t>(n);
            }
        }
    }
    std::string err = scenario::parse(peerargs, c.peers);
    if (!err.empty()) return err;
    // The runners' own way of asking for no modem counts the same as --service-only.
    c.serviceonly |= c.peers.manual;
    return "";
}

Session::Session(const CallSetup &c, peer::Clock &clock, std::int64_t utc0,
                 std::function<void(std::uint8_t)> toprogram, int number)
    : c_(c), clock_(clock), utc0_(utc0), toprogram_(std::move(toprogram)), number_(number), port_(clock)
{
    peer::ServiceSetup ss = c.peers.service;
    std::int64_t whole = peer::floordiv(utc0, peer::kSec);
    // The offset goes to the service alone. utcat() keeps the unshifted time, so the record is in
    // true UTC even when the service is ahead.
    ss.utc0 = double(whole) + double(utc0 - whole * peer::kSec) * 1e-9 + c.ahead;
    if (c.serviceonly) {
        // With no telephone wire, its delays move to the port itself, and the speed is set before
        // the service starts. phone_ and modem_ stay null, which report() relies on.
        port_.setdelay(c.peers.delayout, c.peers.delayback);
        port_.b.setspeed(c.speed);
        service_ = std::make_unique<peer::Service>(clock, port_.b, ss);
        service_->start();
    } else {
        phone_ = std::make_unique<peer::Wire>(clock);
        phone_->setdelay(c.peers.delayout, c.peers.delayback);  // a: the modem, b: the service
        service_ = std::make_unique<peer::Service>(clock, phone_->b, ss);
        modem_ = std::make_unique<peer::Modem>(clock, port_.b, phone_->a, c.peers.modem);
    }
    // A pseudo-terminal or a socket carries no modem-control lines: the
    // program's DTR and RTS count as on (flow control never holds).
    port_.a.setlines(peer::kDtrOut | peer::kRtsOut);
    port_.a.onbyte = [this](std::uint8_t b) { arrived(b); };
    opened_ = utcat(clock.now());
}

Session::~Session() { report(); }

void Session::fromprogram(const std::uint8_t *b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (c_.progress) {
            std::printf("sent %s\n", escaped(std::string(1, static_cast<char>(b[i]))).c_str());
            std::fflush(stdout);
        }
        if (service_->insession() && ismarker(b[i])) {
            for (Seen &s : seen_)
                if (s.echo < 0 && (s.marker & 0x7F) == (b[i] & 0x7F)) {
                    s.echo = clock_.now();
                    break;
                }
        }
        port_.a.send(b[i]);
    }
}

// A socket passes 0 here and so runs at whatever speed the modem's or service's end has at that
// moment, which is why the caller repeats the call before handing over bytes.
void Session::follow(std::int32_t baud) { port_.a.setspeed(baud > 0 ? baud : port_.b.speed()); }

void Session::arrived(std::uint8_t b)
{
    toprogram_(b);
    if (service_->insession() && ismarker(b)) {
        for (Seen &s : seen_) s.echo = s.echo < 0 ? -2 : s.echo;  // an echo answers the latest marker only
        seen_.push_back(Seen{static_cast<char>(b), clock_.now()});
    }
}

void Session::report()
{
    std::string text = "call " + std::to_string(number_) + " opened " + isotime(opened_) + "\n";
    const auto &marks = service_->marks();
    // The service's marks and the markers that arrived are paired by position. The longer list
    // sets the number of rows: with three marks and two arrivals, the third row shows "-" for its
    // arrival and "none" for its echo.
    for (std::size_t i = 0; i < marks.size() || i < seen_.size(); ++i) {
        char line[256];
        std::string due = i < marks.size() ? isotime(utcat(marks[i].due)) : "-";
        std::string at = i < seen_.size() ? isotime(utcat(seen_[i].at)) : "-";
        std::string echo = i < seen_.size() && seen_[i].echo >= 0 ? isotime(utcat(seen_[i].echo)) : "none";
        char marker = i < marks.size() ? marks[i].marker : static_cast<char>(seen_[i].marker & 0x7F);
        std::snprintf(line, sizeof line, "mark %zu %c due %s at %s echo %s\n", i + 1, marker, due.c_str(), at.c_str(),
                      echo.c_str());
        text += line;
    }
    if (modem_) text += "call " + std::to_string(number_) + " modem heard " + escaped(modem_->heard()) + "\n";
    char tail[128];
    std::snprintf(tail, sizeof tail, "call %d closed %s advance %.3f ms\n", number_, isotime(utcat(clock_.now())).c_str(),
                  service_->advancems());
    text += tail;
    if (c_.verbose) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    if (!c_.marks.empty()) {
        if (FILE *f = std::fopen(c_.marks.c_str(), "a")) {
            std::fputs(text.c_str(), f);
            // Buffered text may reach the file only at the close, so a full disk can show up here
            // first.
            if (std::fclose(f) != 0) std::fprintf(stderr, "dorpsim: %s: %s\n", c_.marks.c_str(), std::strerror(errno));
        } else {
            std::fprintf(stderr, "dorpsim: %s: %s\n", c_.marks.c_str(), std::strerror(errno));
        }
    }
}

}  // namespace dorp
