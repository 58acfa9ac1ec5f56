/*
 * Turns what the machine does into text lines, for the categories that KRONDAL_TRACE names. The
 * environment text becomes a bit mask kept in the Core; traceline drops a call whose category is
 * not in it, formats the others and hands them to the Tracer, which folds repeated rounds of lines
 * into a count. The functions for ports, polled values, INT 14h and clock sets put their values
 * into words and pass them to traceline. Lines held back appear at the next line that differs or
 * at tracedone, which has to come at the end of a run.
 */
#include "platform/vpc/trace.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "peer/calendar.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

// One table serves parsing, naming and the list of words in the warning, so a category without a
// row here cannot be asked for by name.
struct Name {
    const char *word;
    std::uint32_t bits;
};
constexpr Name kNames[] = {
    {"uart", TraceUart},   {"line", TraceLine},   {"lpt", TraceLpt}, {"port", TracePort},
    {"bda", TraceBda},     {"int14", TraceInt14}, {"clock", TraceClock}, {"dos", TraceDos},
    {"file", TraceFile},   {"con", TraceCon},     {"run", TraceRun},     {"idle", TraceIdle},
};
constexpr std::uint32_t kAll = [] {
    std::uint32_t all = 0;
    for (const Name &n : kNames) all |= n.bits;
    return all;
}();

const char *nameof(TraceCategory cat)
{
    for (const Name &n : kNames)
        if (n.bits == cat) return n.word;
    return "?";
}

// Bits of a register by name, highest first: "DCD DSR CTS".
std::string bitnames(std::uint8_t v, const char *const names[8])
{
    // Each name brings its own space in front, so callers can append the result straight to the
    // register's name; bits without a name are left out.
    std::string s;
    for (int b = 7; b >= 0; --b) {
        if (!(v >> b & 1) || !names[b]) continue;
        s += ' ';
        s += names[b];
    }
    return s;
}

const char *const kLsrBits[8] = {"DR", "OE", "PE", "FE", "BI", "THRE", "TEMT", "ERR"};
const char *const kMsrBits[8] = {"DCTS", "DDSR", "TERI", "DDCD", "CTS", "DSR", "RI", "DCD"};
const char *const kMcrBits[8] = {"DTR", "RTS", "OUT1", "OUT2", "LOOP", nullptr, nullptr, nullptr};

// A byte as the line carries it: its character when it has one.
std::string charof(std::uint8_t v)
{
    char buf[8];
    if (v >= 0x20 && v < 0x7F && v != '\'') std::snprintf(buf, sizeof buf, " '%c'", v);
    else if (v == '\r') std::snprintf(buf, sizeof buf, " CR");
    else if (v == '\n') std::snprintf(buf, sizeof buf, " LF");
    else buf[0] = 0;
    return buf;
}

// What a register access shows: the register's name and its value, read out.
std::string uartreg(Uart &u, bool in, int reg, std::uint8_t v)
{
    std::uint8_t lcr = u.read(kLcr);  // reading the line control register changes nothing
    bool dlab = lcr & kDlab;
    char buf[64];
    std::string what;
    // To be called only with DLAB set: otherwise the read of kRbr would take a received byte away
    // from the program. A latch of 12 shows as 9600 bit/s, and 0 is kept out of the division.
    auto divisor = [&] {
        unsigned d = static_cast<unsigned>(u.read(kIer)) << 8 | u.read(kRbr);  // with DLAB set, the latch
        if (d) std::snprintf(buf, sizeof buf, " divisor %u, %u bit/s", d, 115200 / d);
        else std::snprintf(buf, sizeof buf, " divisor 0");
        return std::string(buf);
    };
    switch (reg) {
    case kRbr: what = dlab ? "DLL" + divisor() : (in ? "RBR" : "THR") + charof(v); break;
    case kIer: what = dlab ? "DLM" + divisor() : "IER"; break;
    case kIir: what = "IIR"; break;
    case kLcr:
        // 0x1B reads as 8E1: 5 plus the low two bits gives 8, bits 3 and 4 together give E, and
        // bit 2 clear gives one stop bit.
        std::snprintf(buf, sizeof buf, "LCR %d%c%d%s%s", 5 + (v & 3), (v & 0x08) ? ((v & 0x10) ? 'E' : 'O') : 'N',
                      (v & 0x04) ? 2 : 1, (v & 0x40) ? " BREAK" : "", (v & kDlab) ? " DLAB" : "");
        what = buf;
        break;
    case kMcr: what = "MCR" + bitnames(v, kMcrBits); break;
    case kLsr: what = "LSR" + bitnames(v, kLsrBits); break;
    case kMsr: what = "MSR" + bitnames(v, kMsrBits); break;
    default: what = "SCR"; break;
    }
    return what;
}

}  // namespace

// Unknown words do not stop the parse: the first goes into *bad and the known ones still count. A
// null text gives 0.
std::uint32_t traceparse(const char *text, std::string *bad)
{
    bad->clear();
    std::uint32_t mask = 0;
    std::string all = text ? text : "";
    std::size_t from = 0;
    while (from <= all.size()) {
        std::size_t to = all.find(',', from);
        if (to == std::string::npos) to = all.size();
        std::string word = all.substr(from, to - from);
        from = to + 1;
        if (word.empty()) continue;
        std::uint32_t bits = word == "all" ? kAll : 0;
        for (const Name &n : kNames)
            if (word == n.word) bits = n.bits;
        if (!bits && bad->empty()) *bad = word;
        mask |= bits;
    }
    return mask;
}

const char *tracenames()
{
    static const std::string names = [] {
        std::string s;
        for (const Name &n : kNames) s += (s.empty() ? "" : ",") + std::string(n.word);
        return s;
    }();
    return names.c_str();
}

std::uint32_t traceasked()
{
    const char *text = std::getenv("KRONDAL_TRACE");
    if (!text || !*text) return 0;
    std::string bad;
    std::uint32_t mask = traceparse(text, &bad);
    static std::string told;  // machines start often: one warning for each text
    if (!bad.empty() && told != text) {
        told = text;
        std::fprintf(stderr, "KRONDAL_TRACE: no category \"%s\" (there are all,%s)\n", bad.c_str(), tracenames());
    }
    return mask;
}

void Tracer::write(const Held &h)
{
    char time[32];
    std::snprintf(time, sizeof time, "%11.6f ", double(h.at) * 1e-9);
    std::string out = time + h.text + "\n";
    std::fwrite(out.data(), 1, out.size(), to_);  // one write a line, whole
}

void Tracer::put(const Held &h)
{
    write(h);
    // last_[0] is the newest line. Two rounds of the longest length are enough history for the
    // comparison in line.
    for (int i = 2 * kLongest - 1; i > 0; --i) last_[i] = std::move(last_[i - 1]);
    last_[0] = h;
    if (shown_ < 2 * kLongest) ++shown_;
}

// Prints the count of whole rounds held back, then the lines of a round that broke off. Three
// repeats and one line more give one counting line and one real line.
void Tracer::flush()
{
    if (rounds_ > 0) {
        char text[96];
        const char *times = rounds_ > 1 ? "times" : "time";
        if (period_ == 1) std::snprintf(text, sizeof text, "...   the line above %ld more %s", rounds_, times);
        else std::snprintf(text, sizeof text, "...   the %d lines above %ld more %s", period_, rounds_, times);
        write(Held{roundsend_, text});  // it stands for the round above: the lines before it stay the latest
    }
    int round = period_, partial = npartial_;
    // With the round A B, last_ starts as B, A and last_[1] is A; after A is put, last_[1] is B.
    for (int i = 0; i < partial; ++i) put(Held{partial_[i], last_[round - 1].text});  // each put moves the round on
    period_ = 0;
    rounds_ = 0;
    npartial_ = 0;
}

void Tracer::line(std::int64_t now, const char *category, const char *text)
{
    char full[600];
    std::snprintf(full, sizeof full, "%-5s %s", category, text);
    if (period_ > 0) {
        // The round under way goes on as the one shown last: held back.
        if (last_[period_ - 1 - npartial_].text == full) {
            // The text equals one already shown, so its time is enough to print it later.
            partial_[npartial_++] = now;
            // A whole round is now in the count and its single times can go; the end time dates
            // the counting line.
            if (npartial_ == period_) {
                ++rounds_;
                roundsend_ = now;
                npartial_ = 0;
            }
            return;
        }
        flush();
    }
    put(Held{now, full});
    // Two equal rounds shown: the next ones are held back.
    for (int p = 1; p <= kLongest && !period_; ++p) {
        // A round of p lines can be compared only when 2p lines have been shown. The shortest p
        // that fits wins: A A folds as one line, A B A B as two.
        if (shown_ < 2 * p) break;
        bool same = true;
        for (int i = 0; i < p && same; ++i) same = last_[i].text == last_[i + p].text;
        if (same) period_ = p;
    }
}

void traceline(Core &c, TraceCategory cat, const char *format, ...)
{
    // The arguments are evaluated before this test, so costly ones are built even for a category
    // that is off.
    if (!(c.trace & cat) || !c.tracer) return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    c.tracer->line(c.now, nameof(cat), text);
}

void traceport(Core &c, bool in, std::uint16_t port, std::uint8_t value)
{
    int reg;
    const char *dir = in ? "in " : "out";
    if (Uart *u = c.uartat(port, &reg)) {
        // uartreg reads the UART back, so a write must have been done before it is traced: the
        // divisor shown then includes the new byte.
        traceline(c, TraceUart, "%s %03X %02X %s", dir, port, value, uartreg(*u, in, reg, value).c_str());
    } else if (port == kLptBase && c.setup.lpt != Setup::LptAbsent) {
        traceline(c, TraceLpt, "%s %03X %02X D0 %s%s", dir, port, value, (value & 1) ? "high" : "low",
                  c.setup.lpt == Setup::LptDead ? " (a dead port: nothing reads back)" : "");
    } else {
        traceline(c, TracePort, "%s %03X %02X (no card answers)", dir, port, value);
    }
}

std::uint32_t tracepolled(Core &c, int kind, std::uint32_t arg, std::uint32_t value)
{
    switch (kind) {
    case Core::PollPort: traceport(c, true, static_cast<std::uint16_t>(arg), static_cast<std::uint8_t>(value)); break;
    case Core::PollTicks:
        traceline(c, TraceClock, "00h tick count -> %u midnight %u", value & 0x7FFFFFFFu, value >> 31);
        break;
    case Core::PollDosTime:
        // The value is in hundredths of a second since midnight: 4529678 is 12:34:56.78.
        traceline(c, TraceDos, "2Ch get time -> %02u:%02u:%02u.%02u", value / 360000, value / 6000 % 60,
                  value / 100 % 60, value % 100);
        break;
    case Core::PollDosDate: {
        // The cast gives days before 1970 their sign back, and the 64-bit type keeps the seconds
        // from overflowing.
        std::int64_t day = static_cast<std::int32_t>(value);
        peer::Civil d = peer::civilof(day * 86400);
        traceline(c, TraceDos, "2Ah get date -> %04d-%02d-%02d day %d", d.year, d.mon, d.day, peer::weekday(day));
        break;
    }
    case Core::PollInt14:
        traceint14(c, "03h status", static_cast<std::uint16_t>(arg), -1, static_cast<std::uint16_t>(value));
        break;
    case Core::PollMidnight: traceline(c, TraceClock, "0040:0070 midnight flag given back: %u", arg); break;
    }
    return c.polled(static_cast<Core::Poll>(kind), arg, value);
}

void traceint14(Core &c, const char *fn, std::uint16_t port, int given, std::uint16_t ax)
{
    bool listed = c.comport(port);
    char in[16] = "";
    if (given >= 0) std::snprintf(in, sizeof in, " %02X%s", given, charof(std::uint8_t(given)).c_str());
    // Bit 15 of AX means a time-out only for a listed port. The low byte is shown as a character
    // only for a receive that did not time out, known by its exact name in fn.
    bool timeout = listed && (ax & 0x8000);
    bool got = listed && !timeout && std::strcmp(fn, "02h receive") == 0;
    traceline(c, TraceInt14, "COM%u %s%s -> AX %04X%s%s", port + 1u, fn, in, ax,
              got ? charof(std::uint8_t(ax)).c_str() : "",
              !listed ? " (no port in the BIOS data area)" : timeout ? " time-out" : "");
}

void tracetext(Core &c, TraceCategory cat, const char *what, const char *bytes, std::size_t n)
{
    if (!(c.trace & cat)) return;
    constexpr std::size_t kShown = 100;  // of the bytes of one call: a line's worth
    std::string q = "\"";
    // At most 100 bytes are quoted, while n is printed in full. At four characters for an escape
    // that is 400, which fits traceline's buffer.
    for (std::size_t i = 0; i < n && i < kShown; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        char e[8] = {char(b), 0};
        if (b == '\n') std::strcpy(e, "\\n");
        else if (b == '\r') std::strcpy(e, "\\r");
        else if (b == '"' || b == '\\') std::snprintf(e, sizeof e, "\\%c", b);
        else if (b < 0x20 || b >= 0x7F) std::snprintf(e, sizeof e, "\\x%02x", b);
        q += e;
    }
    q += n > kShown ? "\"..." : "\"";
    traceline(c, cat, "%s %zu %s", what, n, q.c_str());
}

void traceset(Core &c, const ClockSet &s)
{
    const int *v = s.v;
    const char *by = c.dosinside ? " (DOS passes its set on)" : "";
    switch (s.kind) {
    case ClockSet::DosTime:
        traceline(c, TraceDos, "2Dh set time %02d:%02d:%02d.%02d -> AL %02X%s", v[0], v[1], v[2], v[3], s.status,
                  !s.status && c.setup.dosignoresets ? " (ignored)" : "");
        break;
    case ClockSet::DosDate:
        traceline(c, TraceDos, "2Bh set date %04d-%02d-%02d -> AL %02X", v[0], v[1], v[2], s.status);
        break;
    case ClockSet::RtcTime:
        traceline(c, TraceClock, "03h set RTC time %02d:%02d:%02d dst %d -> CF %u%s%s", v[0], v[1], v[2], v[3],
                  s.status, !s.status && c.setup.rtcignoresets ? " (ignored)" : "", by);
        break;
    case ClockSet::RtcDate:
        traceline(c, TraceClock, "05h set RTC date %04d-%02d-%02d -> CF %u%s%s", v[0], v[1], v[2], s.status,
                  !s.status && c.setup.rtcignoresets ? " (ignored)" : "", by);
        break;
    }
}

void traceuarts(Core &c)
{
    if (!(c.trace & TraceLine)) return;
    for (int i = 0; i < 4; ++i) {
        std::uint16_t base = kComBase[i];
        // base is copied because it ends with the loop round, while c is held by reference, so the
        // callbacks must not outlive the Core. other is a byte after an overrun and a count when
        // held.
        c.uart[i]->tracebyte = [&c, base](std::uint8_t b, Uart::Fate fate, int other) {
            char what[48] = "";
            if (fate == Uart::Overran)
                std::snprintf(what, sizeof what, " (overran %02X%s, not read)", other,
                              charof(std::uint8_t(other)).c_str());
            else if (fate == Uart::Held)
                std::snprintf(what, sizeof what, " (held: %d behind the register)", other);
            else if (fate == Uart::Dropped)
                std::snprintf(what, sizeof what, " (lost: the FIFO is full)");
            traceline(c, TraceLine, "%03X <- %02X%s%s", base, b, charof(b).c_str(), what);
        };
        c.uart[i]->tracelines = [&c, base](std::uint8_t lines) {
            traceline(c, TraceLine, "%03X lines:%s", base, lines ? bitnames(lines, kMsrBits).c_str() : " none");
        };
    }
}

void tracedone(Core &c)
{
    // Without this flush, rounds still held back at the end of a run would not be shown.
    if (c.tracer) c.tracer->flush();
}

}  // namespace vpc
