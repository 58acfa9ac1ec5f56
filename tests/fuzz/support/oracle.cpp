#include "tests/fuzz/support/oracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "peer/calendar.h"
#include "platform/pc.h"
#include "platform/platform.h"

namespace fuzz {

const char *const kHangup = "%+++ATH0\rATZ\r";

namespace {

// From a marker's arrival to the clock readings of the step that takes its
// line: the echo (a character time at 300 bit/s), diagnostics at a
// millisecond a DOS call, the sub-tick measure of up to two ticks.
constexpr double kSlack = 0.15;
// From a marker's arrival to the set that its line makes: the echo (at most
// a character time at 300 bit/s), the diagnostics, the measure of the
// marker's place in its tick (up to two ticks), the wait for a tick edge
// and the tick after it (up to two), and the moment within the next tick.
constexpr double kSetSlack = 0.35;
// How near the DOS time set is to the line's time and the time since its
// marker came, in hundredths: half a tick, and the measure of the marker's
// place, which diagnostics between its read and the measure leave at the
// middle of its tick.
constexpr int kSetHund = 6;
// A clock carried back to a set, in local seconds near 2^31 that hold half
// a microsecond: a few such roundings either way.
constexpr double kRound = 1e-5;
constexpr int kOverdue = 99;  // exit status of a call stopped at its bound

// ---- The time code, as the service's lines carry it ----------------------

// One reading of "%2d-%2d-%2d %2d:%2d:%2d %d" from s[i]: true when all seven
// fields convert.
bool isspace7(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool scannum(const std::string &s, std::size_t &i, int width, long &v)
{
    while (i < s.size() && isspace7(s[i])) ++i;
    std::size_t at = i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+') && (width == 0 || width > 1)) neg = s[i++] == '-';
    std::size_t digits = 0;
    unsigned long n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && (width == 0 || i - at < std::size_t(width))) {
        // Held short of overflow: a run of digits any longer says no more.
        if (n < 100000000UL) n = n * 10 + static_cast<unsigned long>(s[i] - '0');
        ++i;
        ++digits;
    }
    if (!digits) return false;
    v = neg ? -static_cast<long>(n) : static_cast<long>(n);
    return true;
}

struct Stretch {
    long f[7];             // year, month, day, hour, minute, second, daylight-saving code
    std::size_t from = 0;  // where the window starts (two before the '-')
    std::size_t end = 0;   // just after its last character
};

bool scanstretch(const std::string &s, std::size_t from, Stretch &st)
{
    static const char seps[6] = {'-', '-', ' ', ':', ':', ' '};
    std::size_t i = from;
    for (int k = 0; k < 7; ++k) {
        if (!scannum(s, i, k < 6 ? 2 : 0, st.f[k])) return false;
        if (k == 6) break;
        if (seps[k] == ' ') {
            while (i < s.size() && isspace7(s[i])) ++i;
        } else if (i >= s.size() || s[i++] != seps[k]) {
            return false;
        }
    }
    st.from = from;
    st.end = i;
    return true;
}

// ---- Local time of a time code -------------------------------------------

struct Fields {
    int yr, mon, day, hour, min, sec;  // years since 1900
    bool operator==(const Fields &) const = default;
};

const int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int kBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The line's local date and time, for the setting, the comparison and the
// record alike (the two-digit year below 80 is 2000 to 2079); in 16-bit
// arithmetic as the program keeps its fields.
Fields decode(const long f[7], int utcdif, bool dsflag)
{
    auto w = [](long v) { return static_cast<std::int16_t>(v); };
    std::int16_t yr = w(f[0]), mon = w(f[1]), day = w(f[2]), hour = w(f[3]), min = w(f[4]), sec = w(f[5]);
    // The program holds the number's magnitude at 9999, however long its digits.
    std::int16_t code = w(std::clamp(f[6], -9999L, 9999L));
    if (yr < 80) yr = w(yr + 100);
    if (code == 0) code = 100;
    int days[13];
    std::memcpy(days, kMonthDays, sizeof days);
    if (yr % 4 == 0) days[2] = 29;
    auto mdays = [&](int m) { return m >= 1 && m <= 12 ? days[m] : 31; };
    hour = w(hour + utcdif);
    bool added = false;
    // Code 1 (the autumn change) adds the hour at local standard hours below
    // 1 on the change day and the evening before, in both variants: the
    // clock goes back at 02:00 daylight time, 01:00 standard time.
    if (dsflag && ((code >= 2 && code <= 50) || (code == 1 && hour < 1))) {
        hour = w(hour + 1);
        added = true;
    }
    auto forward = [&] {
        hour = w(hour - 24);
        day = w(day + 1);
        code = w(code - 1);
        if (day > mdays(mon)) {
            day = 1;
            mon = w(mon + 1);
            if (mon > 12) {
                mon = 1;
                yr = w(yr + 1);
            }
        }
    };
    if (hour < 0) {
        hour = w(hour + 24);
        day = w(day - 1);
        code = w(code + 1);
        if (day < 1) {
            mon = w(mon - 1);
            if (mon < 1) {
                mon = 12;
                yr = w(yr - 1);
            }
            day = w(mdays(mon));
        }
    }
    if (hour > 23) forward();
    if (dsflag && !added) {
        if (code == 51 && hour >= 2) hour = w(hour + 1);
        if (code == 1 && hour < 1) hour = w(hour + 1);
        if (hour == 24) forward();
    }
    return Fields{yr, mon, day, hour, min, sec};
}

// The received time as the record takes it: its year within 1980 to 2079,
// as the record's two digits read back, also when the local time has
// crossed into 2080 or 1979.
Fields recorded(Fields v)
{
    v.yr = (v.yr % 100 + 100) % 100;
    if (v.yr < 80) v.yr += 100;
    return v;
}

bool plausible(const Fields &v)
{
    return v.mon >= 1 && v.mon <= 12 && v.day >= 1 && v.day <= 31 && v.hour >= 0 && v.hour <= 23 && v.min >= 0 &&
           v.min <= 59 && v.sec >= 0 && v.sec <= 60;  // 60: a leap second
}

// Days from date 2 to date 1, every 29 February between them counted (the
// years of the clocks, 1980 to 2099, have a leap year every four).
int daydif(const Fields &a, const Fields &b)
{
    auto daynum = [](const Fields &f) {
        long y = f.yr;
        long n = y * 365 + (y >= 0 ? (y + 3) / 4 : -((-y) / 4)) + kBefore[f.mon] + f.day;
        return f.yr % 4 == 0 && f.mon > 2 ? n + 1 : n;
    };
    if (a.mon < 1 || a.mon > 12 || b.mon < 1 || b.mon > 12) return 0;
    return static_cast<std::int16_t>(daynum(a) - daynum(b));
}

// A clock's reading, local seconds on the Unix scale, as fields.
Fields fieldsof(double local)
{
    peer::Civil c = peer::civilof(static_cast<std::int64_t>(std::floor(local)));
    return Fields{c.year - 1900, c.mon, c.day, c.hour, c.min, c.sec};
}

// A difference told in the coarsest unit it reaches.
struct Told {
    char unit;  // d, h, m or s
    double value;
};

// Clock (at `local`, with `frac` seconds below its whole second counted)
// minus the received time.
Told difference(double local, bool frac, const Fields &v)
{
    Fields x = fieldsof(local);
    double d = daydif(x, v);
    if (d > 1 || d < -1) return {'d', d};
    double h = 24 * d + x.hour - v.hour;
    if (h > 2 || h < -2) return {'h', h};
    double m = 60 * h + x.min - v.min;
    if (m > 10 || m < -10) return {'m', m};
    double s = 60 * m + x.sec - v.sec;
    if (frac) s += local - std::floor(local);
    return {'s', s};
}

// Whether `told` is what a clock reading between lo and hi gives.
bool agrees(const Told &told, double lo, double hi, bool frac, const Fields &v)
{
    Told a = difference(lo, frac, v), b = difference(hi, frac, v);
    if (told.unit != 's')
        return (a.unit == told.unit && a.value == told.value) || (b.unit == told.unit && b.value == told.value);
    if (a.unit != 's' && b.unit != 's') return false;
    double low = a.unit == 's' ? a.value : b.value - (hi - lo);
    double high = b.unit == 's' ? b.value : a.value + (hi - lo);
    constexpr double kRounding = 0.011;  // hundredths of the DOS time, three decimals printed
    return told.value >= low - kRounding && told.value <= high + kRounding;
}

// The same local date and time, the year as printed (within its century).
bool same(const Fields &a, const Fields &b)
{
    auto cent = [](int y) { return (y % 100 + 100) % 100; };
    return cent(a.yr) == cent(b.yr) && a.mon == b.mon && a.day == b.day && a.hour == b.hour && a.min == b.min &&
           a.sec == b.sec;
}

// Local seconds on the Unix scale of a date and time.
double localof(const Fields &v)
{
    return double(peer::daysof(1900 + v.yr, v.mon, v.day)) * 86400.0 + v.hour * 3600.0 + v.min * 60.0 + v.sec;
}

// ---- What the program printed --------------------------------------------

int year2(int yy) { return yy < 80 ? yy + 100 : yy; }

bool readfields(const char *p, const char *fmt, Fields &f, int *hund)
{
    int yy, h = 0;
    int n = hund ? std::sscanf(p, fmt, &yy, &f.mon, &f.day, &f.hour, &f.min, &f.sec, &h)
                 : std::sscanf(p, fmt, &yy, &f.mon, &f.day, &f.hour, &f.min, &f.sec);
    if (n != (hund ? 7 : 6)) return false;
    f.yr = year2(yy);
    if (hund) *hund = h;
    return true;
}

// One comparison of a clock as printed: its reading, the received time,
// and what it said of the difference (unit 0 when it said nothing).
struct Shown {
    Fields clock{}, velm{};
    int hund = 0;
    Told told{0, 0};
    std::size_t at = 0;
};

// The fast or slow message at `p`, if any, before `limit`.
Told toldat(const std::string &out, std::size_t p, std::size_t limit)
{
    static const char *const units[4] = {"days.", "hours.", "minutes.", "seconds."};
    for (const char *sense : {"\n Computer clock fast by ", "\n Computer clock slow by "}) {
        std::size_t at = out.find(sense, p);
        if (at == std::string::npos || at > limit) continue;
        double v;
        char word[16];
        if (std::sscanf(out.c_str() + at + std::strlen(sense), "%lf %15s", &v, word) != 2) continue;
        for (int u = 0; u < 4; ++u)
            if (std::strcmp(word, units[u]) == 0) return Told{"dhms"[u], sense[17] == 'f' ? v : -v};
    }
    return Told{0, 0};
}

std::vector<Shown> shown(const std::string &out, const char *head, const char *velmhead, bool hund)
{
    std::vector<Shown> all;
    for (std::size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
        Shown s;
        s.at = at;
        const char *p = out.c_str() + at + std::strlen(head);
        if (!readfields(p, hund ? "%d-%d-%d %d:%d:%d.%d" : "%d-%d-%d %d:%d:%d", s.clock, hund ? &s.hund : nullptr))
            continue;
        std::size_t v = out.find(velmhead, at);
        if (v == std::string::npos || !readfields(out.c_str() + v + std::strlen(velmhead), "%d-%d-%d %d:%d:%d", s.velm,
                                                  nullptr))
            continue;
        std::size_t next = out.find("\n Computer time=", v);
        std::size_t cmos = out.find("\nCMOS time=", v);
        std::size_t limit = std::min(next, cmos);
        s.told = toldat(out, v, limit == std::string::npos ? out.size() : limit);
        all.push_back(s);
    }
    return all;
}

int count(const std::string &text, const char *what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ---- The difference file --------------------------------------------------

struct Record {
    Fields when{};
    Told comp{0, 0}, cmos{0, 0};  // cmos.unit 0: written without a CMOS clock
};

// A record exactly as the writer makes it, read back whole; false otherwise.
bool readrecord(const std::string &text, Record &rec)
{
    int yy;
    Fields &f = rec.when;
    int n = 0;
    if (std::sscanf(text.c_str(), "%2d-%2d-%2d %2d:%2d:%2d%n", &yy, &f.mon, &f.day, &f.hour, &f.min, &f.sec, &n) != 6)
        return false;
    f.yr = year2(yy);
    char head[32];
    std::snprintf(head, sizeof head, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", yy, f.mon, f.day, f.hour, f.min, f.sec);
    if (text.compare(0, static_cast<std::size_t>(n), head) != 0 || n != 17) return false;
    std::size_t at = 17;
    for (int part = 0; part < 2; ++part) {
        if (part == 1 && text.compare(at, std::string::npos, "     0.00\r\n") == 0) return true;
        double v;
        char unit;
        int used = 0;
        if (std::sscanf(text.c_str() + at, " %lf%c%n", &v, &unit, &used) != 2 || !std::strchr("dhms", unit))
            return false;
        char again[48];
        int dec = part == 0 && unit == 's' ? 3 : 2;
        std::snprintf(again, sizeof again, " %8.*f%c%s", dec, v, unit, part == 1 ? "\r\n" : "");
        std::size_t len = std::strlen(again);
        if (text.compare(at, len, again) != 0) return false;
        // The reader takes at most nine characters for the number.
        std::string number(again + 1, len - 2 - (part == 1 ? 2 : 0));
        if (number.size() - number.find_first_not_of(' ') > 9) return false;
        (part == 0 ? rec.comp : rec.cmos) = Told{unit, v};
        at += len;
    }
    return at == text.size();
}

}  // namespace

int decided(const std::string &out)
{
    // A result read ends at its first Y or T or an R, so the printed answer
    // ends at the first Y or T, or at an R after an E, that a line end
    // follows. The program's next message, on a line of its own starting
    // with a blank, ends the answer: one cut short by a NUL does not tell.
    const std::string mark = "\n modem answer= ";
    // The last one, found forwards: a search backwards compares the whole
    // mark at every place of the output, and the fuzzer traces each compare.
    std::size_t at = std::string::npos;
    for (std::size_t p = out.find(mark); p != std::string::npos; p = out.find(mark, p + 1)) at = p;
    if (at == std::string::npos) return 0;
    std::size_t next = std::min(out.find("\n ", at + mark.size()), out.size());
    for (std::size_t i = at + mark.size(); i < next && i + 1 < out.size(); ++i) {
        char c = out[i];
        bool er = c == 'R' && out[i - 1] == 'E';
        if (c != 'T' && c != 'Y' && !er) continue;
        if (out[i + 1] != '\n') return -1;
        return c == 'T' && out[i - 1] == 'C' ? 1 : 0;
    }
    return -1;
}

namespace {

CallWatch::Log &spare()
{
    static CallWatch::Log log;
    return log;
}

}  // namespace

void CallWatch::Log::clear()
{
    stream.clear();
    seen.clear();
    lost.clear();
    deadbefore.clear();
    sets.clear();
    result.status = 0;
    result.aborted = false;
    result.out.clear();
    result.err.clear();
    sent.clear();
    difafter.clear();
}

CallWatch::CallWatch(vpc::Machine &m, int com) : m_(m), com_(com)
{
    std::swap(log_, spare());
    log_.clear();
    start_ = m.now();
    local0_ = m.truelocal();
    dos0_ = m.dosminustrue() + local0_;
    cmos0_ = m.cmosminustrue() + local0_;
    m.watch(com, [this](std::uint8_t b) {
        stream_ += static_cast<char>(b & 0x7F);
        double local = m_.truelocal();
        bool dead = !(m_.line(com_).lines() & (peer::kCts | peer::kDsr | peer::kRi | peer::kDcd));
        seen_.push_back(Seen{m_.now(), m_.cmosminustrue() + local, m_.overruns(com_), dead});
    });
    m.watchsets([this](const vpc::ClockSet &c) { sets_.push_back(Set{c, seen_.size()}); });
}

CallWatch::~CallWatch()
{
    m_.watch(com_, nullptr);
    m_.watchsets(nullptr);
    std::swap(log_, spare());
}

vpc::Result CallWatch::run(int (*entry)(int, char **), const std::vector<std::string> &args, peer::Nanos bound)
{
    running_ = true;
    m_.at(bound, [this] {
        if (running_) pcexit(kOverdue);
    });
    vpc::Result r = m_.run(entry, args);
    running_ = false;
    return r;
}

void CallWatch::finish(const vpc::Result &r, const std::string &difafter)
{
    m_.watch(com_, nullptr);
    m_.watchsets(nullptr);
    // A byte that arrives while the one before it waits in the UART
    // overwrites it: the overrun it makes shows before the next byte.
    lost_.assign(seen_.size(), false);
    for (std::size_t k = 0; k < seen_.size(); ++k) {
        int after = k + 1 < seen_.size() ? seen_[k + 1].overruns : m_.overruns(com_);
        if (k > 0 && after > seen_[k].overruns) lost_[k - 1] = true;
    }
    deadbefore_.assign(seen_.size() + 1, 0);
    for (std::size_t k = 0; k < seen_.size(); ++k) deadbefore_[k + 1] = deadbefore_[k] + seen_[k].dead;
    r_ = r;
    sent_ = m_.sent(com_);
    difafter_ = difafter;
    end_ = m_.now();
    localend_ = m_.truelocal();
    dosend_ = m_.dosminustrue() + localend_;
    cmosend_ = m_.cmosminustrue() + localend_;
}

std::string CallWatch::broken(const CallSetup &s) const
{
    const std::string &out = r_.out;
    // 4: a bound of virtual time.
    if (r_.status == kOverdue) return "the call did not end by its bound";

    // 3: the hang-up after every connection reported, and only then.
    int connected = s.manual ? -1 : decided(out);
    bool hungup = sent_.size() >= std::strlen(kHangup) && sent_.ends_with(kHangup);
    if (connected == 1 && !hungup) return "a connection reported and no hang-up";
    if (connected == 0 && hungup) return "a hang-up without a connection reported";

    double elapsed = double(end_ - start_) * 1e-9;
    double dosrate = (1 + s.clockppm * 1e-6) * (1 + vpc::kDosGainPpm * 1e-6);
    double cmosrate = 1 + s.cmosppm * 1e-6;
    int dosset = count(out, "\n Computer clock set."), cmosset = count(out, "\n CMOS clock set.");
    bool dosfailed = out.find("\n Computer clock could not be set.") != std::string::npos;
    // The DOS clock at a time, from its start before a set and from its end
    // after one: while the program holds the BIOS's midnight flag, the
    // machine's own DOS date does not yet show the day that DOS will see.
    auto dosat = [&](peer::Nanos t, bool afterset) {
        return afterset ? dosend_ - double(end_ - t) * 1e-9 * dosrate : dos0_ + double(t - start_) * 1e-9 * dosrate;
    };

    // Every time code in what reached the PC, and where its line can have
    // ended: at the next marker, at the 280th character, or earlier when
    // the line was lost.
    struct Code {
        Stretch st;
        Fields clock, log;  // for the set and the comparison; for the record
        std::size_t first = 0, last = 0;  // the line ended with one of these bytes
        bool ended = false;
    };
    // A line may also begin within the two characters before its first '-'.
    // The room of the lists below is kept from call to call, as the log's is.
    static std::vector<Code> codes;
    codes.clear();
    codes.reserve(3 * static_cast<std::size_t>(std::count(stream_.begin(), stream_.end(), '-')));
    for (std::size_t p = stream_.find('-'); p != std::string::npos; p = stream_.find('-', p + 1)) {
        for (std::size_t from = p < 2 ? 0 : p - 2; from <= p; ++from) {
            Code c;
            if (!scanstretch(stream_, from, c.st)) continue;
            c.clock = decode(c.st.f, s.utcdif, s.dsflag);
            c.log = recorded(c.clock);
            std::size_t marker = stream_.find_first_of("*#", c.st.end);
            c.first = c.st.end - 1;
            c.last = std::min({marker, c.st.from + 279, stream_.size() - 1});
            c.ended = c.last >= c.first;
            codes.push_back(c);
        }
    }
    // A daylight-saving number of any length is decoded as the program
    // holds it (at 9999), so every code whose line can have ended is judged.
    auto checkable = [](const Code &c, const Fields &v) { return c.ended && plausible(v); };
    // Whether a line may have ended at a byte from a to b (b excluded): one
    // that came with every modem status line off.
    auto deadin = [&](std::size_t a, std::size_t b) { return a < b && deadbefore_[b] > deadbefore_[a]; };
    auto doslo = [&](const Code &c, bool after) { return dosat(seen_[c.first].time, after) - 0.07; };
    auto doshi = [&](const Code &c, bool after) { return dosat(seen_[c.last].time, after) + kSlack; };
    auto cmoslo = [&](const Code &c) { return std::floor(seen_[c.first].cmos); };
    auto cmoshi = [&](const Code &c) { return std::floor(seen_[c.last].cmos + kSlack); };

    // 1: every comparison comes from a time code that came in this call,
    // and what it says follows from that code and the clock readings.
    std::vector<Shown> comps = shown(out, "\n Computer time= ", "\n VELM time    = ", true);
    for (const Shown &sh : comps) {
        bool from = false, fits = false;
        for (const Code &c : codes) {
            if (!same(c.clock, sh.velm)) continue;
            from = true;
            if (!checkable(c, sh.velm)) {
                fits = true;
                continue;
            }
            bool after = dosset || dosfailed;  // the comparison follows the set
            double lo = doslo(c, after), hi = doshi(c, after);
            double shownat = localof(sh.clock) + sh.hund * 0.01;
            bool reading = shownat >= lo - 0.01 && shownat <= hi;
            bool told = sh.told.unit ? agrees(sh.told, lo, hi, true, sh.velm)
                                     : agrees(Told{'s', 0}, lo, hi, true, sh.velm);
            if (reading && told) fits = true;
        }
        if (!from) return "a comparison whose received time no time code of this call gives";
        if (!fits) return "a comparison that the clock readings and its line do not give";
    }
    std::vector<Shown> cmoses = shown(out, "\nCMOS time= ", "\nVELM time= ", false);
    // A real-time clock that was not running reads once a set has started it.
    bool cmosreads = s.rtcok || out.find("\n CMOS clock set.") != std::string::npos;
    if (!cmoses.empty() && (!s.atflag || !cmosreads)) return "a CMOS comparison without a CMOS clock reading";
    for (const Shown &sh : cmoses) {
        bool fits = false;
        for (const Code &c : codes) {
            if (!same(c.clock, sh.velm) || !checkable(c, sh.velm)) continue;
            // The chip makes no daylight-saving step of its own: the program
            // never sets its option.
            double lo = cmoslo(c), hi = cmoshi(c);
            bool reading = localof(sh.clock) >= lo && localof(sh.clock) <= hi;
            bool told = sh.told.unit ? agrees(sh.told, lo, hi, false, sh.velm)
                                     : agrees(Told{'s', 0}, lo, hi, false, sh.velm);
            if (reading && told) fits = true;
        }
        bool any = false;
        for (const Code &c : codes) any = any || (same(c.clock, sh.velm) && !checkable(c, sh.velm));
        if (!fits && !any) return "a CMOS comparison that the clock readings and its line do not give";
    }

    // 5: the difference file keeps its bytes and gains at most one whole
    // record, on a line of its own, that its line and the clocks give; and
    // after a set and a comparison, a second one of the same time, that the
    // clocks after the set and a later line give.
    std::string old = s.difbefore;
    if (!old.empty() && old.back() == 0x1A) old.pop_back();  // appending starts on a final Ctrl-Z
    if (difafter_.compare(0, old.size(), old) != 0) return "earlier bytes of krondal.dif changed";
    std::string added = difafter_.substr(std::min(old.size(), difafter_.size()));
    if (!added.empty()) {
        if (s.wrtdif == 0) return "a record written without the difference-file mode";
        bool lineend = old.empty() || old.back() == '\n';
        if (!lineend && added.compare(0, 2, "\r\n") == 0) added = added.substr(2);
        else if (!lineend) return "a record glued onto a line without its line end";
        std::size_t cut = added.find("\r\n");
        std::string second = cut == std::string::npos ? "" : added.substr(cut + 2);
        if (!second.empty()) added.resize(cut + 2);
        Record recs[2];
        for (int i = 0; i < (second.empty() ? 1 : 2); ++i) {
            Record &rec = recs[i];
            if (!readrecord(i == 0 ? added : second, rec)) return "an added record that does not read back whole";
            // A set may have started a real-time clock that was not running.
            bool reads = i == 0 ? s.rtcok : cmosreads;
            if (rec.cmos.unit && (!s.atflag || !reads)) return "a CMOS difference without a CMOS clock reading";
            if (!rec.cmos.unit && s.atflag && reads) return "a record without the CMOS difference";
        }
        if (!second.empty()) {
            if (sets_.empty()) return "a second record without a set";
            if (comps.empty()) return "a second record without a comparison";
            if (!(recs[1].when == recs[0].when)) return "a second record of another time";
        }
        bool from = false, fits = false;
        for (const Code &c : codes) {
            if (!same(c.log, recs[0].when)) continue;
            from = true;
            if (!checkable(c, c.log)) {
                fits = true;
                continue;
            }
            bool comp = agrees(recs[0].comp, doslo(c, false), doshi(c, false), true, c.log);  // before any set
            bool cmos = !recs[0].cmos.unit || agrees(recs[0].cmos, cmoslo(c), cmoshi(c), false, c.log);
            if (comp && cmos) fits = true;
        }
        if (!from) return "a record whose time no time code of this call gives";
        if (!fits) return "a record that the clock readings and its line do not give";
        // What the set left, against the line of the comparison: any that
        // came after the record's.
        bool left = second.empty();
        for (const Code &c : codes) {
            if (left) break;
            if (!checkable(c, c.log)) {
                left = true;
                continue;
            }
            bool comp = agrees(recs[1].comp, doslo(c, true), doshi(c, true), true, c.log);
            // As in the comparison, the chip may have made its own step.
            bool cmos = !recs[1].cmos.unit;
            for (double step : {0.0, 3600.0, -3600.0}) {
                if (cmos || (step != 0 && !s.dsflag)) continue;
                double lo = cmoslo(c) + (step > 0 ? 0 : step), hi = cmoshi(c) + (step > 0 ? step : 0);
                cmos = agrees(recs[1].cmos, lo, hi, false, c.log);
            }
            left = comp && cmos;
        }
        if (!left) return "a record after the set that the clock readings and a line do not give";
    }

    // 2: a clock changes only through a set made just after the second of
    // two lines in sequence, and then holds that line's time.
    // The program prints lines that it reads: when the bytes it took spell
    // out "clock set.", an echo may read as its message, and its messages
    // do not tell whether it set a clock.
    static std::string taken;
    taken.clear();
    taken.reserve(stream_.size());
    for (std::size_t k = 0; k < stream_.size(); ++k)
        if (!lost_[k]) taken.push_back(stream_[k]);
    bool told = taken.find("clock set.") == std::string::npos;
    int dostold = told ? dosset : 0, cmostold = told ? cmosset : 0;
    if (dostold > 1 || cmostold > 1) return "the clocks set more than once";
    const Set *made[4] = {nullptr, nullptr, nullptr, nullptr};  // by vpc::ClockSet::Kind
    for (const Set &x : sets_) {
        if (made[x.set.kind]) return "the clocks set more than once";
        made[x.set.kind] = &x;
    }
    auto accepted = [&](vpc::ClockSet::Kind k) { return made[k] && made[k]->set.status == 0; };
    bool dosmade = accepted(vpc::ClockSet::DosTime) || accepted(vpc::ClockSet::DosDate);
    bool cmosmade = accepted(vpc::ClockSet::RtcTime) || accepted(vpc::ClockSet::RtcDate);
    if (dostold && !(accepted(vpc::ClockSet::DosTime) && accepted(vpc::ClockSet::DosDate)))
        return "\"Computer clock set.\" without the DOS time and date set";
    if (cmostold && !(accepted(vpc::ClockSet::RtcTime) && accepted(vpc::ClockSet::RtcDate)))
        return "\"CMOS clock set.\" without the CMOS time and date set";
    if (!dosmade && std::fabs(dosend_ - (dos0_ + elapsed * dosrate)) > 0.002)
        return "the DOS clock changed without a set";
    if (!cmosmade && std::fabs(cmosend_ - (cmos0_ + elapsed * cmosrate)) > 0.002)
        return "the CMOS clock changed without a set";

    // Whether a code's window is in sequence with one that came before it:
    // equal but the seconds, which advance by a line interval. The sequence
    // check takes the held line's window as text, its seconds' characters
    // as they come ("1:" is 20), so the held window is any that starts at
    // or up to two characters before a '-', a time code or not.
    static std::vector<std::size_t> dashes;
    dashes.clear();
    for (std::size_t p = stream_.find('-'); p != std::string::npos; p = stream_.find('-', p + 1)) dashes.push_back(p);
    auto insequence = [&](std::size_t j) {
        const Code &c2 = codes[j];
        if (c2.st.from + 20 > stream_.size()) return false;
        const char *w2 = stream_.data() + c2.st.from;
        int s2 = (w2[15] - '0') * 10 + (w2[16] - '0');
        for (std::size_t p : dashes) {
            for (std::size_t from = p < 2 ? 0 : p - 2; from <= p; ++from) {
                if (from + 20 > c2.st.from) return false;
                // The 20-character windows the same but for the seconds.
                const char *w1 = stream_.data() + from;
                int s1 = (w1[15] - '0') * 10 + (w1[16] - '0');
                // The seconds first: most windows are not one or two before.
                if (s1 < 58 && (s2 == s1 + 1 || s2 == s1 + 2) && std::memcmp(w1, w2, 15) == 0 &&
                    std::memcmp(w1 + 17, w2 + 17, 3) == 0)
                    return true;
            }
        }
        return false;
    };
    // The set follows the line's end at once: after its on-time marker
    // reached the PC, and within the slack of it, so before the next line, a
    // line interval later, has come. A set comes only from a line that ended
    // with its marker: one within 280 characters of the window's start, with
    // no byte before it that came with every modem status line off (that
    // byte would have ended the line). A marker overwritten in the UART did
    // not end the line.
    auto markerof = [&](const Code &c) {
        std::size_t marker = c.first;
        while (marker < stream_.size() && (lost_[marker] || (stream_[marker] != '*' && stream_[marker] != '#')))
            ++marker;
        return marker;
    };
    auto follows = [&](const Code &c, const Set &x) {
        std::size_t marker = markerof(c);
        if (marker >= stream_.size() || marker > c.st.from + 279 || deadin(c.st.from, marker)) return false;
        return marker < x.seen && x.set.at <= seen_[marker].time + peer::Nanos(kSetSlack * 1e9);
    };
    // The values a set from code c gives.
    auto wanted = [&](const Code &c, vpc::ClockSet::Kind k) {
        const Fields &v = c.clock;
        std::array<int, 4> w{};
        if (k == vpc::ClockSet::DosTime || k == vpc::ClockSet::RtcTime)
            w = {v.hour, v.min, v.sec, 0};  // the RTC's daylight-saving option off
        else
            w = {1900 + v.yr, v.mon, v.day, 0};
        return w;
    };
    static const char *const notheld[4] = {
        "the DOS time set is not the second line's time and the time since its marker", "the DOS date set is not the second line's",
        "the CMOS time set is not the second line's", "the CMOS date set is not the second line's"};
    std::vector<const Code *> from[4];  // the second lines each set can have come from
    // A set that may come from a code left unjudged (one that gives no
    // local time in range) is not judged, nor what its clock then holds.
    bool open[2] = {false, false};  // the DOS clock, the CMOS clock
    for (int k = 0; k < 4; ++k) {
        if (!made[k]) continue;
        const Set &x = *made[k];
        bool after = false, unjudged = false;
        for (std::size_t j = 0; j < codes.size(); ++j) {
            const Code &c2 = codes[j];
            if (!follows(c2, x) || !insequence(j)) continue;
            if (!checkable(c2, c2.clock)) {
                unjudged = true;
                continue;
            }
            after = true;
            std::array<int, 4> w = wanted(c2, vpc::ClockSet::Kind(k));
            if (k == vpc::ClockSet::DosTime) {
                // The line's time and the time since its marker came, to within
                // kSetHund hundredths, across midnight too.
                double since = double(x.set.at - seen_[markerof(c2)].time) * 1e-7;
                long want = ((w[0] * 60L + w[1]) * 60 + w[2]) * 100 + std::lround(since);
                long got = ((x.set.v[0] * 60L + x.set.v[1]) * 60 + x.set.v[2]) * 100 + x.set.v[3];
                long off = (got - want) % 8640000;
                if (off > 4320000) off -= 8640000;
                if (off < -4320000) off += 8640000;
                if (std::labs(off) <= kSetHund) from[k].push_back(&c2);
            } else if (std::equal(w.begin(), w.end(), x.set.v) ||
                       (k == vpc::ClockSet::DosDate && made[vpc::ClockSet::DosTime] &&
                        made[vpc::ClockSet::DosTime]->set.v[0] == 0 && w[2] != x.set.v[2])) {
                // A set that the time since the marker took past midnight has
                // the next day's date.
                from[k].push_back(&c2);
            }
        }
        if (unjudged) {
            open[k >= vpc::ClockSet::RtcTime] = true;
            continue;
        }
        if (!after) return "a clock set that does not follow at once the second of two time codes in sequence";
        if (from[k].empty()) return notheld[k];
    }

    // What the clocks hold, carried back from the end to the instant of the
    // time's set. DOS keeps ticks, and a set takes the tick edge at or before
    // the time given, the phase within the tick running on: the clock then
    // lies within the one tick from that edge. The CMOS clock keeps its
    // divider's phase too: within the second set.
    if (dostold && !open[0]) {
        const Set &x = *made[vpc::ClockSet::DosTime];
        double dos = dosend_ - double(end_ - x.set.at) * 1e-9 * dosrate;
        constexpr std::int64_t kHundDay = 8640000;
        constexpr double kDosTick = 86400.0 / pc::kTicksPerDay;
        bool held = false;
        for (const Code *c : from[vpc::ClockSet::DosTime]) {
            const Fields &v = c->clock;
            const int *t = x.set.v;
            std::int64_t hund = ((t[0] * 60 + t[1]) * 60 + t[2]) * 100 + t[3];
            // The date set, which the time since the marker may have taken past midnight.
            const Set *dd = made[vpc::ClockSet::DosDate];
            int y = dd ? dd->set.v[0] : 1900 + v.yr, mo = dd ? dd->set.v[1] : v.mon, da = dd ? dd->set.v[2] : v.day;
            double edge = double(peer::daysof(y, mo, da)) * 86400.0 +
                          double(hund * pc::kTicksPerDay / kHundDay) * kDosTick;
            if (dos >= edge - kRound && dos < edge + kDosTick + kRound) held = true;
        }
        if (!held) return "the DOS clock does not hold the time set";
    }
    if (cmostold && !open[1]) {
        const Set &x = *made[vpc::ClockSet::RtcTime];
        double cmos = cmosend_ - double(end_ - x.set.at) * 1e-9 * cmosrate;
        bool held = false;
        for (const Code *c : from[vpc::ClockSet::RtcTime]) {
            double v = localof(c->clock);
            if (cmos >= v - kRound && cmos < v + 1 + kRound) held = true;
        }
        if (!held) return "the CMOS clock does not hold the second line's time";
    }
    return "";
}

void CallWatch::verify(const CallSetup &s) const
{
    std::string why = broken(s);
    if (why.empty()) return;
    std::fprintf(stderr, "==== oracle broken: %s\n", why.c_str());
    if (std::getenv("FUZZ_SHOW")) {
        std::fprintf(stderr, "---- krondal.dif before:\n%s---- after:\n%s---- markers (time, CMOS):\n",
                     s.difbefore.c_str(), difafter_.c_str());
        for (std::size_t i = 0; i < stream_.size(); ++i)
            if (stream_[i] == '*' || stream_[i] == '#')
                std::fprintf(stderr, "%.6f %.3f %s\n", double(seen_[i].time) * 1e-9, seen_[i].cmos,
                             stream_.substr(i > 60 ? i - 60 : 0, i > 60 ? 61 : i + 1).c_str());
        std::fprintf(stderr, "---- end: DOS %.3f CMOS %.3f\n---- sets (time, kind, values, status, bytes seen):\n",
                     dosend_, cmosend_);
        static const char *const kinds[4] = {"DOS time", "DOS date", "CMOS time", "CMOS date"};
        for (const Set &x : sets_)
            std::fprintf(stderr, "%.6f %s %d %d %d %d, %d, %zu\n", double(x.set.at) * 1e-9, kinds[x.set.kind],
                         x.set.v[0], x.set.v[1], x.set.v[2], x.set.v[3], x.set.status, x.seen);
    }
    __builtin_trap();
}

}  // namespace fuzz
