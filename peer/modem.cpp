#include "peer/modem.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>

#include "peer/timer.h"

namespace peer {

namespace {

constexpr int kRegs = 28;             // S0 to S27
constexpr std::size_t kMaxLine = 40;  // command characters after "AT"

// Result codes, numbered as the Hayes set numbers them.
enum Code { kOk = 0, kConnect = 1, kRing = 2, kNoCarrier = 3, kError = 4, kNoDialtone = 6, kBusy = 7, kNoAnswer = 8 };
constexpr int kPending = -1;  // a command that gives its result later (a dial)
constexpr Nanos kRingCycle = 6 * kSec;  // one ring of the far end's line

const char *verbal(int code)
{
    switch (code) {
    case kOk: return "OK";
    case kConnect: return "CONNECT";
    case kRing: return "RING";
    case kNoCarrier: return "NO CARRIER";
    case kNoDialtone: return "NO DIALTONE";
    case kBusy: return "BUSY";
    case kNoAnswer: return "NO ANSWER";
    default: return "ERROR";
    }
}

// Numeric code of "CONNECT <speed>"; speeds without one of their own show 1.
int connectcode(std::int32_t speed)
{
    static const struct {
        std::int32_t speed;
        int code;
    } codes[] = {{600, 9},    {1200, 5},    {2400, 10},   {4800, 11},  {7200, 13},
                 {9600, 12},  {12000, 14},  {14400, 15},  {19200, 16}};
    for (const auto &c : codes)
        if (c.speed == speed) return c.code;
    return kConnect;
}

// Factory values of the S registers: S2 escape character, S3 end of line,
// S4 line feed, S5 backspace, S12 escape guard time in 1/50 s.
const std::uint8_t kFactoryRegs[kRegs] = {0, 0, 43, 13, 10, 8, 2, 50, 2, 6, 14, 95, 50};

// Reads the digits at text[i] (none reads as 0); false when the value
// exceeds max.
bool number(const std::string &text, std::size_t &i, int max, int &value)
{
    value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = std::min(value * 10 + (text[i++] - '0'), 100000);
    }
    return value <= max;
}

bool parsespeed(const std::string &text, std::int32_t &speed)
{
    if (text.empty() || text.size() > 6) return false;
    speed = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        speed = speed * 10 + (c - '0');
    }
    return speed > 0;
}

}  // namespace

bool parseoutcome(const std::string &text, Outcome &out)
{
    static const struct {
        const char *name;
        Outcome::Kind kind;
    } plain[] = {{"busy", Outcome::Busy},         {"no-answer", Outcome::NoAnswer}, {"no-carrier", Outcome::NoCarrier},
                 {"no-dialtone", Outcome::NoDialtone}, {"error", Outcome::Error},  {"silent", Outcome::Silent},
                 {"no-echo", Outcome::NoEcho},    {"manual", Outcome::Manual},      {"chatter", Outcome::Chatter}};
    for (const auto &p : plain) {
        if (text == p.name) {
            out = Outcome{p.kind, p.kind == Outcome::Manual ? 0 : 1200};
            return true;
        }
    }
    if (text == "connect:none") {
        out = Outcome{Outcome::ConnectNoSpeed, 0};
        return true;
    }
    for (auto [prefix, kind] : {std::pair{"connect:", Outcome::Connect}, std::pair{"no-echo:", Outcome::NoEcho}}) {
        std::size_t n = std::strlen(prefix);
        std::int32_t speed;
        if (text.compare(0, n, prefix) == 0 && parsespeed(text.substr(n), speed)) {
            out = Outcome{kind, speed};
            return true;
        }
    }
    return false;
}

struct Modem::State {
    State(Clock &c, End &d, End &l, ModemSetup s)
        : clock(c), dte(d), line(l), setup(std::move(s)), dialtimer(c), esctimer(c), dsrtimer(c), flowtimer(c)
    {
        if (setup.outcomes.empty()) setup.outcomes.push_back(Outcome{});
        profile();
    }

    Clock &clock;
    End &dte;
    End &line;
    ModemSetup setup;
    Timer dialtimer, esctimer, dsrtimer, flowtimer;
    std::deque<std::uint8_t> held;  // for the DTE, waiting for its RTS (flow control)

    // Settings taken by a letter and a digit up to max; Z and &F load the
    // profile: echo on, verbal and extended results, speaker on until carrier.
    struct Setting {
        int max, profile, value;
    };
    static constexpr char kLetters[] = "EMQVX";
    enum { kEcho, kSpeaker, kQuiet, kVerbose, kLevel };
    Setting settings[5] = {{1, 1, 1}, {3, 1, 1}, {1, 0, 0}, {1, 1, 1}, {4, 4, 4}};
    Setting &setting(char letter) { return settings[std::strchr(kLetters, letter) - kLetters]; }
    bool echo() const { return settings[kEcho].value; }
    bool quiet() const { return settings[kQuiet].value; }
    bool verbose() const { return settings[kVerbose].value; }
    int xlevel() const { return settings[kLevel].value; }
    std::uint8_t s[kRegs];

    enum Mode { Command, Dialing, Online } mode = Command;
    bool call = false;   // a call stands (online, or in command mode after the escape)
    bool farup = false;  // the far party's kDcd as last seen
    bool gota = false;   // an "A" has come, a "T" would open a command line
    bool incmd = false;  // within a command line
    std::string cmd;
    int attempts = 0;
    std::string heard;
    Nanos lastrx = 0;  // arrival of the last byte in data mode
    int plus = 0;      // escape characters in a row that count

    const Outcome &current() const
    {
        return setup.outcomes[std::min<std::size_t>(attempts, setup.outcomes.size() - 1)];
    }
    bool echoes() const { return echo() && current().kind != Outcome::NoEcho; }
    Nanos guard() const { return s[12] * 20 * kMs; }

    void profile()
    {
        for (Setting &set : settings) set.value = set.profile;
        std::memcpy(s, kFactoryRegs, sizeof s);
    }

    void send(const std::string &text)
    {
        for (char c : text) todte(static_cast<std::uint8_t>(c));
    }
    void todte(std::uint8_t b);
    void flow();
    void result(int code)
    {
        if (quiet()) return;
        send(verbose() ? "\r\n" + std::string(verbal(code)) + "\r\n" : std::to_string(code) + "\r");
    }
    void info(int value)
    {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%03d", value);
        send(verbose() ? "\r\n" + std::string(buf) + "\r\n" : std::string(buf) + "\r\n");
    }

    void fromdte(std::uint8_t b);
    void fromline(std::uint8_t b) { if (mode == Online) todte(b); }
    void linesmoved();
    std::uint8_t autobaud(std::uint8_t b);
    void command(std::uint8_t b);
    int run(const std::string &text);
    int dial(const std::string &dialstring);
    void dialed(const Outcome &o);
    void ringing();
    void connect(std::int32_t speed, bool showspeed);
    void hangup();
    void dtemoved();
    bool dtr = false;  // the DTE's DTR as last seen
    void data(std::uint8_t b);
    void escaped();
};

void Modem::State::todte(std::uint8_t b)
{
    if (!setup.rtscts) {
        dte.send(b);
        return;
    }
    held.push_back(b);
    flow();
}

// Under flow control a character starts only while the DTE's RTS is on, so
// a drop of RTS stops the output after the character under way; it goes on
// when RTS comes back.
void Modem::State::flow()
{
    if (held.empty() || !(dte.farlines() & kRtsOut) || dte.sending()) return;
    dte.send(held.front());
    held.pop_front();
    flowtimer.cancel();
    flowtimer.at(dte.idleat(), [this] { flow(); });
}

void Modem::State::fromdte(std::uint8_t b)
{
    heard += static_cast<char>(b);
    if (mode == Online) {
        data(b);
    } else if (mode == Dialing) {
        // A key pressed while dialling abandons the call.
        hangup();
        result(kNoCarrier);
    } else if (current().kind != Outcome::Silent) {
        command(b);
    }
}

// The speed of the DTE is found on the "A" of "AT": an "A" sent at another
// speed than the modem's arrives as the pattern that speed makes of it.
std::uint8_t Modem::State::autobaud(std::uint8_t b)
{
    std::int32_t theirs = dte.far().speed(), mine = dte.speed();
    if (theirs == mine || theirs <= 0) return b;
    for (std::uint8_t a : {std::uint8_t('A'), std::uint8_t('a')}) {
        if (b == garble(a, theirs, mine)) {
            dte.setspeed(theirs);
            return a;
        }
    }
    return b;
}

void Modem::State::command(std::uint8_t b)
{
    std::uint8_t c = incmd || gota ? b : autobaud(b);
    if (echoes()) todte(c);
    if (incmd) {
        if (c == s[3]) {
            incmd = false;
            int code = cmd.size() > kMaxLine ? int(kError) : run(cmd);
            cmd.clear();
            if (code != kPending) result(code);
        } else if (c == s[5]) {
            if (!cmd.empty()) cmd.pop_back();
        } else if (c != s[4]) {
            cmd += static_cast<char>(c);
        }
        return;
    }
    bool t = c == 'T' || c == 't';
    if (gota && t) {
        incmd = true;
        gota = false;
        return;
    }
    gota = c == 'A' || c == 'a';
}

// Runs the commands of one line from left to right; the first bad one
// gives ERROR, and those before it have taken effect.
int Modem::State::run(const std::string &text)
{
    std::size_t i = 0;
    int v;
    while (i < text.size()) {
        char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
        switch (ch) {
        case ' ': break;
        case 'E':
        case 'M':
        case 'Q':
        case 'V':
        case 'X': {
            Setting &set = setting(ch);
            if (!number(text, i, set.max, v)) return kError;
            set.value = v;
            break;
        }
        case 'H':
            if (!number(text, i, 1, v)) return kError;
            if (v == 0) hangup();
            break;
        case 'Z':
            if (!number(text, i, 0, v)) return kError;
            hangup();
            profile();
            break;
        case '&':
            if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != 'F') return kError;
            ++i;
            if (!number(text, i, 0, v)) return kError;
            profile();
            break;
        case 'S': {
            if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return kError;
            int reg;
            if (!number(text, i, kRegs - 1, reg) || i >= text.size()) return kError;
            if (text[i] == '?') {
                ++i;
                info(s[reg]);
            } else if (text[i] == '=') {
                ++i;
                if (!number(text, i, 255, v)) return kError;
                s[reg] = static_cast<std::uint8_t>(v);
            } else {
                return kError;
            }
            break;
        }
        case 'D': return dial(text.substr(i));
        default: return kError;
        }
    }
    return kOk;
}

// A dial takes the rest of the line: tone or pulse, digits, pauses (","),
// waits for a dial tone ("W"), and the punctuation people write in numbers.
int Modem::State::dial(const std::string &dialstring)
{
    if (call) return kError;
    int digits = 0;
    for (char ch : dialstring) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (std::isdigit(static_cast<unsigned char>(c)))
            ++digits;
        else if (!std::strchr("TPW, -()", c))
            return kError;
    }
    if (digits == 0) return kError;
    Outcome o = current();
    ++attempts;
    if (o.kind == Outcome::Error) return kError;
    mode = Dialing;
    dialtimer.at(clock.now() + setup.dialtime, [this, o] { dialed(o); });
    return kPending;
}

// Results a modem shows only from some X level on fall back to NO CARRIER.
void Modem::State::dialed(const Outcome &o)
{
    mode = Command;
    switch (o.kind) {
    case Outcome::Connect:
    case Outcome::NoEcho:
    case Outcome::Manual: connect(o.speed, true); break;
    case Outcome::ConnectNoSpeed: connect(o.speed, false); break;
    case Outcome::Busy: result(xlevel() >= 3 ? kBusy : kNoCarrier); break;
    case Outcome::NoAnswer: result(xlevel() >= 1 ? kNoAnswer : kNoCarrier); break;
    case Outcome::NoDialtone: result(xlevel() == 2 || xlevel() == 4 ? kNoDialtone : kNoCarrier); break;
    case Outcome::Silent: break;
    case Outcome::Chatter: ringing(); break;
    default: result(kNoCarrier); break;
    }
}

// A call that rings on and on: the ringback is told at every ring, and the
// call stays in dialling (a key abandons it) without a result.
void Modem::State::ringing()
{
    mode = Dialing;
    if (!quiet()) send(verbose() ? "\r\nRINGING\r\n" : "11\r");
    dialtimer.at(clock.now() + kRingCycle, [this] { ringing(); });
}

void Modem::State::connect(std::int32_t speed, bool showspeed)
{
    std::int32_t ls = speed > 0 ? speed : dte.speed();
    mode = Online;
    call = true;
    farup = line.farlines() & kDcd;
    line.setspeed(ls);
    line.setlines(line.lines() | kDcd);
    dte.setlines(dte.lines() | kDcd);
    showspeed = showspeed && xlevel() > 0;
    if (!quiet()) {
        if (verbose())
            send("\r\nCONNECT" + (showspeed ? " " + std::to_string(ls) : std::string()) + "\r\n");
        else
            send(std::to_string(showspeed ? connectcode(ls) : int(kConnect)) + "\r");
    }
    if (setup.followspeed) dte.setspeed(ls);  // the result still goes out at the old speed
    lastrx = clock.now();
    plus = 0;
}

void Modem::State::hangup()
{
    dialtimer.cancel();
    esctimer.cancel();
    plus = 0;
    mode = Command;
    if (!call) return;
    call = false;
    line.setlines(line.lines() & ~kDcd);
    if (!setup.dcdalways) dte.setlines(dte.lines() & ~kDcd);
}

// A drop of DTR hangs up and leaves the modem in command mode, a call
// being dialled too.
void Modem::State::dtemoved()
{
    bool was = dtr;
    dtr = dte.farlines() & kDtrOut;
    if (was && !dtr && !setup.ignoresdtr) hangup();
}

void Modem::State::linesmoved()
{
    bool up = line.farlines() & kDcd;
    bool was = farup;
    farup = up;
    if (call && was && !up) {
        hangup();
        result(kNoCarrier);
    }
}

// In data mode everything goes to the far party, the escape characters too.
// They count as the escape when the guard time of silence comes before the
// first, each follows the one before within the guard time, and the guard
// time of silence follows the third. A guard time of 0 drops the timing.
void Modem::State::data(std::uint8_t b)
{
    Nanos now = clock.now();
    Nanos g = guard();
    bool esc = s[2] <= 127 && b == s[2];
    if (!esc)
        plus = 0;
    else if (plus > 0 && plus < 3 && (g == 0 || now - lastrx < g))
        ++plus;
    else
        plus = now - lastrx >= g ? 1 : 0;
    esctimer.cancel();
    lastrx = now;
    line.send(b);
    if (plus < 3) return;
    if (g == 0)
        escaped();
    else
        esctimer.at(now + g, [this] { escaped(); });
}

void Modem::State::escaped()
{
    plus = 0;
    mode = Command;
    gota = incmd = false;
    cmd.clear();
    result(kOk);
}

Modem::Modem(Clock &clock, End &dte, End &line, ModemSetup setup)
    : st_(std::make_unique<State>(clock, dte, line, std::move(setup)))
{
    State *s = st_.get();
    dte.onbyte = [s](std::uint8_t b) { s->fromdte(b); };
    line.onbyte = [s](std::uint8_t b) { s->fromline(b); };
    line.onlines = [s] { s->linesmoved(); };
    dte.onlines = [s] {
        s->dtemoved();
        s->flow();
    };
    bool dsr = !s->setup.dsrnever && s->setup.dsrdelay <= 0;
    dte.setlines(kCts | (dsr ? kDsr : 0) | (s->setup.dcdalways ? kDcd : 0));
    if (!s->setup.dsrnever && s->setup.dsrdelay > 0)
        s->dsrtimer.at(clock.now() + s->setup.dsrdelay, [s] { s->dte.setlines(s->dte.lines() | kDsr); });
}

Modem::~Modem()
{
    st_->dte.onbyte = nullptr;
    st_->dte.onlines = nullptr;
    st_->line.onbyte = nullptr;
    st_->line.onlines = nullptr;
}

bool Modem::online() const { return st_->call; }
int Modem::attempts() const { return st_->attempts; }
const std::string &Modem::heard() const { return st_->heard; }

}  // namespace peer
