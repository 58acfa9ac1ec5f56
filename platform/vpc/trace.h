// The virtual PC's trace points, as an emulator has them: each port
// access, BIOS and DOS call the program makes, with its virtual time, on
// the host's standard error. KRONDAL_TRACE names the categories wanted
// ("uart,clock", "all"); it is read as each machine starts (Core::trace).
// Off, each point costs one test of that word, and the formatting is
// here, out of the calls' way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vpc {

struct Core;

enum TraceCategory : std::uint32_t {
    TraceUart = 1u << 0,   // the UARTs' registers, read and written by the program
    TraceLpt = 1u << 1,    // the printer port's data register
    TracePort = 1u << 2,   // ports where no card answers
    TraceBda = 1u << 3,    // words of the BIOS data area
    TraceInt14 = 1u << 4,  // BIOS serial services
    TraceClock = 1u << 5,  // BIOS time services: tick count, midnight flag, real-time clock
    TraceDos = 1u << 6,    // DOS date and time
    TraceFile = 1u << 7,   // files opened, read, written, closed
    TraceCon = 1u << 8,    // console output and input
    TraceRun = 1u << 9,    // the program's start and end, the user's break
    TraceIdle = 1u << 10,  // polling passed over in whole rounds
    TraceLine = 1u << 11,  // what reaches the UARTs from the line: bytes, the far end's lines
};

// The categories a KRONDAL_TRACE text names, by name, comma-separated, or
// "all". *bad gets the first word that names none (empty when all do).
std::uint32_t traceparse(const char *text, std::string *bad);
// What the environment asks for. A word it does not know is told on
// standard error, once for each text.
std::uint32_t traceasked();
// The names, for messages and help texts: "uart,lpt,...".
const char *tracenames();

// One traced machine's output. A loop that reads the same things round
// after round shows two rounds, then one line for the rounds that repeat.
class Tracer {
public:
    explicit Tracer(FILE *to) : to_(to) {}
    ~Tracer() { flush(); }
    Tracer(const Tracer &) = delete;
    Tracer &operator=(const Tracer &) = delete;
    void line(std::int64_t now, const char *category, const char *text);
    void flush();  // the repeats held back, told now

private:
    static constexpr int kLongest = 4;  // lines in a round
    struct Held {
        std::int64_t at = 0;
        std::string text;  // category and what happened, without the time
    };
    void write(const Held &h);
    void put(const Held &h);  // written, and the latest line
    Held last_[2 * kLongest];  // the lines shown last, latest at index 0
    int shown_ = 0;            // how many of them there are
    int period_ = 0;           // lines in the round repeating; 0: none
    long rounds_ = 0;          // whole rounds held back
    std::int64_t roundsend_ = 0;
    std::int64_t partial_[kLongest] = {};  // the times of the round under way, its lines those of the last
    int npartial_ = 0;
    FILE *to_;
};

// The points. Each is called only when Core::trace is not 0, and checks
// its own category.
void traceline(Core &c, TraceCategory cat, const char *format, ...) __attribute__((format(printf, 3, 4)));
void traceport(Core &c, bool in, std::uint16_t port, std::uint8_t value);
// A read that polling loops watch (Core::watched): kind is a Core::Poll.
// Traced, then given to Core::polled, whose result it returns.
std::uint32_t tracepolled(Core &c, int kind, std::uint32_t arg, std::uint32_t value);
// An INT 14h call on port (0 = COM1): given the byte `given` (-1: none), it returned ax.
void traceint14(Core &c, const char *fn, std::uint16_t port, int given, std::uint16_t ax);
// Bytes that went by (console text, file data), quoted with C escapes.
void tracetext(Core &c, TraceCategory cat, const char *what, const char *bytes, std::size_t n);
struct ClockSet;
void traceset(Core &c, const ClockSet &set);  // a set of the DOS or the CMOS clock, and its status
void tracedone(Core &c);   // the program's run has ended: nothing held back
void traceuarts(Core &c);  // the UARTs' line ends traced, when the trace is on

}  // namespace vpc
