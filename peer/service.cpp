#include "peer/service.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "peer/calendar.h"
#include "peer/timer.h"

namespace peer {

namespace {

constexpr Nanos kDefaultAdvance = 45 * kMs;
constexpr int kAgreeing = 3;               // consecutive echoes that must agree
constexpr Nanos kAgreement = 2 * kMs;      // ... to within this
constexpr Nanos kMaxAdvance = 999 * kMs;   // keeps the advance field five wide

// The greeting holds no marker character; its format key ends the first
// line a caller reads at ">".
const char kGreeting[] =
    "\r\nVELM DORP time service\r\n"
    "Echo the marker for delay calibration; % hangs up.\r\n"
    "MJD  YR MO DA H  M  S ST S UT1 msADV        <OTM>\r\n";

// Offset and width of "YY-MM-DD HH:MM:SS" in a time-code line.
constexpr std::size_t kStretchAt = 8, kStretchLen = 17;

struct Fields {
    Civil utc;
    std::int64_t mjd;
    int dst;
};

constexpr int kDstWidth = 2, kWideDstWidth = 4;  // digits of the daylight-saving code

// One time-code line up to its marker.
// Into `text`, whose memory it takes again.
void timecode(const Fields &f, Nanos advance, int dstwidth, std::string &text)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "\r\n%05d %02d-%02d-%02d %02d:%02d:%02d %0*d %d %s %05.1f UTC(VELM) ",
                  static_cast<int>(f.mjd % 100000), f.utc.year % 100, f.utc.mon, f.utc.day, f.utc.hour,
                  f.utc.min, f.utc.sec, dstwidth, f.dst, 0, "+.1", static_cast<double>(advance) / kMs);
    text.assign(buf);
}

// Text of the length a normal line has, for the lead it needs.
const std::size_t kLineLen = [] {
    std::string text;
    timecode(Fields{Civil{1997, 12, 8, 17, 0, 0}, 50790, 0}, kDefaultAdvance, kDstWidth, text);
    return text.size();
}();

std::string long300()
{
    static const char pattern[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s;
    for (int i = 0; i < 300; ++i) s += pattern[i % (sizeof pattern - 1)];
    return s;
}

}  // namespace

bool parsefault(const std::string &text, Fault &out)
{
    static const struct {
        const char *name;
        Fault::Kind kind;
    } names[] = {
        {"skip", Fault::Skip},         {"repeat", Fault::Repeat},    {"other-minute", Fault::OtherMinute},
        {"other-dst", Fault::OtherDst}, {"garble", Fault::Garble},    {"no-marker", Fault::NoMarker},
        {"long", Fault::Long300},      {"bit7", Fault::Bit7},        {"silent", Fault::SilentFrom},
        {"carrier-lost", Fault::CarrierLost}, {"wide-dst", Fault::WideDst},
    };
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size() || text.size() - colon > 7) return false;
    std::string name = text.substr(0, colon);
    int n = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
    }
    if (n < 1) return false;
    for (const auto &e : names) {
        if (name == e.name) {
            out = Fault{e.kind, n};
            return true;
        }
    }
    return false;
}

struct Service::State {
    State(Clock &c, End &l, ServiceSetup s) : clock(c), line(l), setup(std::move(s)), timer(c)
    {
        double whole = std::floor(setup.utc0);
        base = static_cast<std::int64_t>(whole);
        frac = std::llround((setup.utc0 - whole) * 1e9);
        if (frac >= kSec) {
            ++base;
            frac -= kSec;
        }
    }

    Clock &clock;
    End &line;
    ServiceSetup setup;
    Timer timer;  // the events of the session under way
    std::int64_t base;  // utc0 as whole seconds and nanoseconds
    Nanos frac;

    bool insession = false;
    bool farup = false;  // the far end's kDcd as last seen
    std::vector<Mark> marks;
    std::size_t firstmark = 0;  // marks of the session under way start here
    Nanos advance = kDefaultAdvance;
    bool calibrated = false;
    std::string heard;
    std::string lasttext;  // the previous slot's line, for a repeat
    std::string out;       // bytes for the line, given to it up to outat
    std::size_t outat = 0;
    std::size_t waiting() const { return out.size() - outat; }

    Nanos clockof(std::int64_t utcsec) const { return (utcsec - base) * kSec - frac; }
    std::int64_t secondafter(Nanos t) const { return base - floordiv(-(frac + t), kSec); }

    bool faulty(Fault::Kind kind, int slot) const
    {
        for (const Fault &f : setup.faults)
            if (f.kind == kind && (kind == Fault::SilentFrom || kind == Fault::WideDst ? f.line <= slot : f.line == slot))
                return true;
        return false;
    }

    // The line runs at the speed the far end connected at (a far end that
    // has no speed yet leaves the last one).
    void syncspeed()
    {
        if (line.far().speed() > 0) line.setspeed(line.far().speed());
    }
    int interval() const { return line.speed() <= 300 ? 2 : 1; }
    // How long before its marker is due a line starts: at least half the
    // interval, so that a caller whose own port is slower than the line has
    // taken the text before the marker comes, and at least the whole line.
    Nanos lead(int slot) const
    {
        std::size_t len = kLineLen + (faulty(Fault::WideDst, slot) ? kWideDstWidth - kDstWidth : 0);
        return std::max<Nanos>(interval() * kSec / 2, static_cast<Nanos>(len + 1) * chartime(line.speed()));
    }

    // Bytes go to the line one at a time, so that a hang-up cuts the text
    // where it stands.
    void send(const std::string &text, std::uint8_t high = 0)
    {
        std::size_t from = out.size();
        out += text;
        if (high)
            for (std::size_t i = from; i < out.size(); ++i) out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) | high);
        pump();
    }
    void pump()
    {
        if (!waiting() || line.sending()) return;
        syncspeed();
        line.send(static_cast<std::uint8_t>(out[outat++]));
        if (!waiting()) clearout();
        timer.at(line.idleat(), [this] { pump(); });
    }
    void clearout()
    {
        out.clear();
        outat = 0;
    }
    bool busy() const { return waiting() || line.sending(); }
    // When what has been given to the line is all sent.
    Nanos idleat() const
    {
        return std::max(clock.now(), line.idleat()) + static_cast<Nanos>(waiting()) * chartime(line.speed());
    }

    void start();
    void stop();
    void greet();
    void plan(int slot, std::int64_t utcsec);
    void body(int slot, std::int64_t utcsec, Nanos advance, char marker);
    void linetext(int slot, std::int64_t utcsec, Nanos advance);  // the slot's line into lasttext
    void received(std::uint8_t b);
    void calibrate();
    void linesmoved();
};

void Service::State::start()
{
    if (insession) return;
    insession = true;
    syncspeed();
    advance = kDefaultAdvance;
    calibrated = false;
    firstmark = marks.size();
    lasttext.clear();
    line.setlines(kCts | kDsr | kDcd);
    timer.at(clock.now() + setup.greetdelay, [this] { greet(); });
}

void Service::State::stop()
{
    if (!insession) return;
    insession = false;
    timer.cancel();
    clearout();
    line.setlines(0);
}

// The first line waits until a caller whose port runs at 1200 bit/s or at
// the line's speed, whichever is lower, has taken the greeting.
void Service::State::greet()
{
    syncspeed();
    timer.at(clock.now() + setup.sessionlength, [this] { stop(); });
    send(kGreeting);
    Nanos taken = clock.now() + static_cast<Nanos>(sizeof kGreeting - 1) * chartime(std::min(line.speed(), 1200));
    plan(1, secondafter(std::max(idleat(), taken) + advance + lead(1)));
}

// Lays out one slot: when its line starts, with which advance and marker.
// The advance is fixed here for the whole line; when the line cannot start
// early enough for it, the line takes the largest advance that still fits
// and is not marked as calibrated.
void Service::State::plan(int slot, std::int64_t utcsec)
{
    syncspeed();
    Nanos due = clockof(utcsec);
    Nanos ld = lead(slot);
    Nanos from = idleat();
    Nanos adv = advance;
    bool settled = calibrated;
    if (due - adv - ld < from) {
        adv = std::max<Nanos>(due - ld - from, 0);
        settled = false;
    }
    timer.at(due - adv - ld, [this, slot, utcsec, adv, settled] { body(slot, utcsec, adv, settled ? '#' : '*'); });
}

// Over the previous slot's line, which a repeat keeps.
void Service::State::linetext(int slot, std::int64_t utcsec, Nanos adv)
{
    std::string &text = lasttext;
    if (faulty(Fault::Repeat, slot - 1) && !text.empty()) return;
    if (faulty(Fault::Long300, slot)) {
        text = long300();
        return;
    }
    Fields f{civilof(utcsec), floordiv(utcsec, 86400) + kMjdEpoch, 0};
    f.dst = dstcode(f.utc.year, f.utc.mon, f.utc.day);
    if (faulty(Fault::OtherMinute, slot)) f.utc.min = (f.utc.min + 1) % 60;
    if (faulty(Fault::OtherDst, slot)) f.dst = f.dst == 0 ? 50 : 0;
    timecode(f, adv, faulty(Fault::WideDst, slot) ? kWideDstWidth : kDstWidth, text);
    if (faulty(Fault::Garble, slot)) {
        static const char noise[] = "QXZJVKWYBP";
        for (std::size_t i = kStretchAt; i < kStretchAt + kStretchLen; ++i)
            if (text[i] >= '0' && text[i] <= '9') text[i] = noise[text[i] - '0'];
    }
}

void Service::State::body(int slot, std::int64_t utcsec, Nanos adv, char marker)
{
    if (faulty(Fault::SilentFrom, slot)) return;
    if (faulty(Fault::CarrierLost, slot)) {
        stop();
        return;
    }
    Nanos due = clockof(utcsec);
    Nanos markat = due - adv - chartime(line.speed());
    // A slot that finds the line still busy (behind an overlong line) is lost.
    bool sent = !faulty(Fault::Skip, slot) && !busy();
    bool withmarker = sent && !faulty(Fault::NoMarker, slot) && !faulty(Fault::Long300, slot);
    std::uint8_t high = faulty(Fault::Bit7, slot) ? 0x80 : 0;
    if (sent) {
        linetext(slot, utcsec, adv);
        send(lasttext, high);
    } else {
        lasttext.clear();
    }
    timer.at(markat, [this, slot, utcsec, due, marker, withmarker, high] {
        if (withmarker) {
            send(std::string(1, marker), high);
            marks.push_back(Mark{idleat(), due, marker});
        }
        plan(slot + 1, utcsec + interval());
    });
}

void Service::State::received(std::uint8_t b)
{
    heard += static_cast<char>(b);
    if (!insession) return;
    if (b == '%') {
        stop();
        return;
    }
    if (marks.size() <= firstmark) return;
    Mark &m = marks.back();
    if (m.echo >= 0 || (b & 0x7F) != m.marker || clock.now() < m.sent) return;
    m.echo = clock.now();
    calibrate();
}

// The round trip of an echoed marker runs from the end of the marker here
// to the end of its echo here, so it holds the echo's own character time on
// this line once more than the way out does: less that, half of it is the
// one-way delay. It is taken once the last few round trips agree.
void Service::State::calibrate()
{
    if (!setup.calibrate || marks.size() - firstmark < static_cast<std::size_t>(kAgreeing)) return;
    Nanos lo = 0, hi = 0, sum = 0;
    for (std::size_t i = marks.size() - kAgreeing; i < marks.size(); ++i) {
        if (marks[i].echo < 0) return;
        Nanos rt = marks[i].echo - marks[i].sent;
        if (i == marks.size() - kAgreeing || rt < lo) lo = rt;
        if (i == marks.size() - kAgreeing || rt > hi) hi = rt;
        sum += rt;
    }
    if (hi - lo > kAgreement) return;
    Nanos oneway = (sum / kAgreeing - chartime(line.speed())) / 2;
    advance = std::clamp(oneway, Nanos{0}, kMaxAdvance);
    calibrated = true;
}

void Service::State::linesmoved()
{
    bool up = line.farlines() & kDcd;
    if (up == farup) return;
    farup = up;
    if (up)
        start();
    else
        stop();
}

Service::Service(Clock &clock, End &line, ServiceSetup setup) : st_(std::make_unique<State>(clock, line, std::move(setup)))
{
    State *s = st_.get();
    line.onbyte = [s](std::uint8_t b) { s->received(b); };
    line.onlines = [s] { s->linesmoved(); };
    s->farup = line.farlines() & kDcd;
}

Service::~Service()
{
    st_->line.onbyte = nullptr;
    st_->line.onlines = nullptr;
}

void Service::start() { st_->start(); }
bool Service::insession() const { return st_->insession; }
const std::vector<Service::Mark> &Service::marks() const { return st_->marks; }
double Service::advancems() const { return static_cast<double>(st_->advance) / kMs; }
const std::string &Service::heard() const { return st_->heard; }

}  // namespace peer
