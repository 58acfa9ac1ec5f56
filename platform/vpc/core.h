// Inside the virtual PC: the state that the machine's parts share, and the
// machine the program's platform calls act on.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/vpc/events.h"
#include "platform/vpc/machine.h"
#include "platform/vpc/trace.h"
#include "platform/vpc/uart.h"

namespace vpc {

constexpr double kTickHz = double(kPitHz) / kPitDiv;

// A clock that runs at (1 + ppm * 1e-6) from a value it had at a time.
struct Drifting {
    double base = 0;  // value at `at`, in the clock's own units
    Nanos at = 0;
    double ppm = 0;
    double unitsps = 1;  // units per second at the nominal rate
    double value(Nanos now) const { return base + double(now - at) * 1e-9 * unitsps * (1 + ppm * 1e-6); }
    void rebase(Nanos now, double ppmnow)
    {
        base = value(now);
        at = now;
        ppm = ppmnow;
    }
};

// The whole part of a drifting count over a stretch of time in which it is
// known to stay: at a positive rate the count never falls, so between two
// times that show the same whole part every time shows it. The polling of
// the tick count then costs a comparison, not the arithmetic of a value.
struct WholeSpan {
    Drifting of;                // the count as it was taken
    Nanos from = 1, until = 0;  // none yet
    double whole = 0;
    bool holds(const Drifting &d, Nanos t) const
    {
        return t >= from && t <= until && d.base == of.base && d.at == of.at && d.ppm == of.ppm &&
               d.unitsps == of.unitsps;
    }
    double take(const Drifting &d, Nanos t);  // the whole part at t, and how long it stays
    // The first time after t that may show another whole part.
    Nanos after(const Drifting &d, Nanos t)
    {
        if (!holds(d, t)) take(d, t);
        return until + 1;
    }
};

// The program ends: pcexit and pcabort unwind to run()/exec() with this.
struct ProgramEnd {
    int status;
    bool aborted;
};

struct Core {
    // What a reset hands from the old machine to the new one, so as not to
    // make them again: the console streams, the UARTs' memory and that of
    // the output captured, of the events and of the printer port's writes
    // (emptied).
    struct Kept {
        std::unique_ptr<Uart> uart[4];
        FILE *out = nullptr, *in = nullptr, *err = nullptr;
        Result result;
        Events events;
        std::vector<LptWrite> lptwrites;
    };
    Core(Machine &m, const Setup &s);
    Core(Machine &m, const Setup &s, Kept kept);
    ~Core();
    Kept release();  // gives them up, before this one ends

    Machine &machine;
    Setup setup;

    // Virtual time and the events of the peers.
    Nanos now = 0;
    Events events;
    // Runs due events, then stands at `to`. Most platform calls find no
    // event due and no pacing: those only move the time on, here.
    [[gnu::always_inline]] void step(Nanos to)
    {
        if (events.next() > to && !setup.realtime) {
            if (to > now) now = to;
            return;
        }
        stepevents(to);
    }
    void stepevents(Nanos to);
    [[gnu::always_inline]] void spend(Nanos cost)
    {
        ++calls;
        if (setup.holdat >= 0 && !heldup) [[unlikely]] holdup();
        step(now + cost);
    }
    void holdup();        // the hold of Setup::holdat, when it is due
    bool heldup = false;  // the hold of Setup::holdat is over
    // A platform call made by the program's own code (not from inside a
    // stream): where DOS ends a program that a break has stopped.
    [[gnu::always_inline]] void call(Nanos cost)
    {
        spend(cost);
        if (dosstop) throw ProgramEnd{0, false};
    }
    std::uint64_t calls = 0;  // platform calls made, counted by their cost

    // The trace points wanted (trace.h), from KRONDAL_TRACE as it starts:
    // each point tests this word, and only when it is not 0 does more.
    std::uint32_t trace = 0;
    std::unique_ptr<Tracer> tracer;

    // Polling passed over in whole rounds (Setup::skipidle; idle.cpp). Each
    // read of a value that polling loops watch reports what it returned; so
    // does the midnight flag given back, which a loop holding it writes
    // every round.
    enum Poll : std::uint8_t { PollPort = 1, PollTicks, PollDosTime, PollDosDate, PollInt14, PollMidnight };
    std::uint32_t polled(Poll kind, std::uint32_t arg, std::uint32_t value)
    {
        return setup.skipidle ? passover(kind, arg, value) : value;
    }
    // Each read is noted as it comes, here; only a read that may end a
    // second round of a loop has the rounds looked for (idle.cpp).
    [[gnu::always_inline]] std::uint32_t passover(Poll kind, std::uint32_t arg, std::uint32_t value)
    {
        const std::uint32_t what = std::uint32_t(kind) << 16 | arg;
        auto more = [](std::uint8_t run) { return static_cast<std::uint8_t>(run < kRing ? run + 1 : kRing); };
        if (nreads > 0) {
            consecutive = lastcall + 1 == calls ? more(consecutive) : 0;
            samewhat = reads[(nreads - 1) % kRing].what() == what ? more(samewhat) : 1;
        } else {
            consecutive = 0;
            samewhat = 1;
        }
        lastcall = calls;
        reads[nreads % kRing] = Read{std::uint64_t(what) << 32 | value, now};
        ++nreads;
        // The sub-tick measure's loop, quickly: the same read over and over
        // holds no loop of two reads or more that the search could find.
        bool dostime = what >> 16 == PollDosTime;
        if (!dostime && samewhat >= kRing / 2) return value;
        // The DOS time alone is read in a loop of one read that counts only its
        // changes (the one-second wait); other loops of one read count rounds.
        // Two rounds are needed, in calls that followed each other with no
        // other between, all of them reads: a longer loop needs more of them.
        int most = std::min<int>({kRing / 2, (consecutive + 1) / 2, static_cast<int>(std::min<std::uint64_t>(nreads, kRing) / 2)});
        // A loop's rounds end with the same read: the first length at which
        // this read is found again is where the search starts, if any is.
        const std::uint64_t key = reads[(nreads - 1) % kRing].key;
        for (int len = dostime ? 1 : 2; len <= most; ++len) {
            if (reads[(nreads - 1 - len) % kRing].key == key) {
                roundsfrom(len, most);
                break;
            }
        }
        return value;
    }
    // Looks for the rounds of a loop of len to most reads, and passes them over.
    void roundsfrom(int len, int most);
    // The same, and the read traced when the trace is on: the reads' one
    // trace point, a tail call either way, so that when off it holds
    // nothing more across the call.
    std::uint32_t watched(Poll kind, std::uint32_t arg, std::uint32_t value)
    {
        if (trace) [[unlikely]] return tracepolled(*this, kind, arg, value);
        return polled(kind, arg, value);
    }
    // A read: what it read (kind and argument) above the value it returned,
    // one word that two reads are compared by, and when.
    struct Read {
        std::uint64_t key;
        Nanos at;
        std::uint32_t what() const { return static_cast<std::uint32_t>(key >> 32); }
    };
    static constexpr int kRing = 8;  // reads remembered: two rounds of four
    Read reads[kRing];
    std::uint64_t nreads = 0;
    std::uint64_t lastcall = 0;  // the platform call of the last read
    // Of the reads up to the last one, kept as each comes so that a round
    // is not looked for read by read: how many of the last ones followed
    // each other as calls with no other between, and how many read the
    // same thing as the last. Counted up to the ring's length, as no more
    // is ever looked at.
    std::uint8_t consecutive = 0, samewhat = 0;
    // The last change of the set-up made while a program may run; the
    // UARTs keep their own (Uart::changed).
    Nanos changed = 0;
    // Before this time, from `since` on, no event runs and no read shows another value.
    Nanos quietuntil(Nanos since);
    WholeSpan cmosspan;  // the CMOS clock's second, for quietuntil
    // Real-time pacing: virtual time keeps behind the wall clock from here.
    std::chrono::steady_clock::time_point wall0;
    Nanos virt0 = 0;
    void anchor();
    void pace(Nanos to);

    // Clocks (clocks.cpp).
    Drifting tick;             // BIOS tick count since the last midnight, with phase
    std::int32_t dosday = 0;   // DOS date, days since 1970-01-01
    bool midnight = false;     // midnight flag of INT 1Ah 00h (set, not counted, as the IBM BIOS does)
    Drifting cmos;             // CMOS clock, local seconds on the Unix scale
    std::uint8_t cmosdst = 0;  // daylight-saving option of the RTC: bit 0 only, as the chip keeps it
    double cmosseen = 0;       // what the CMOS clock showed when last looked at
    std::int64_t cmosbackday = INT64_MIN;  // the last October day it stepped back (rtcdst.cpp)
    void cmossteps();          // its own daylight-saving steps up to now (rtcdst.cpp)
    void cmosset(double value);  // sets it to `value` now; its divider chain runs on
    bool rtcstarted = false;   // a set started a clock that was not running (Setup::RtcCarry)
    void startclocks();
    // Rate change and midnight roll-over up to now; most polls find neither
    // (a whole part known is one the roll-over left below a day).
    void synctick()
    {
        if (tick.ppm != setup.clockppm || !(tickspan.holds(tick, now) || tick.value(now) < kTicksPerDay)) rollover();
    }
    void rollover();
    WholeSpan tickspan;
    [[gnu::always_inline]] std::uint32_t tickcount()  // the BIOS tick count now
    {
        // Most polls find the whole part known and the rate as it was.
        if (tick.ppm == setup.clockppm && tickspan.holds(tick, now)) return static_cast<std::uint32_t>(tickspan.whole);
        return tickcountnew();
    }
    std::uint32_t tickcountnew();  // the same when the whole part is not known
    void dosread();            // DOS's own clock read: a midnight flag it takes advances the date
    double localat(Nanos t) const;
    bool usdaylight(double standard) const;
    struct Dst {
        std::int64_t from = 1, to = 0;  // the year it holds, local standard seconds (none yet)
        std::int64_t on = 0, off = 0;   // daylight saving then
    };
    mutable Dst dst;
    double dosseconds();       // what DOS's next read shows, with sub-tick phase, local seconds
    double cmosseconds();
    std::function<void(const ClockSet &)> setwatch;  // Machine::watchsets
    bool dosinside = false;    // DOS itself is setting the CMOS clock: not the program's set

    // The user's break: seen at the keyboard, taken over by the program
    // (pcbrkon), or, not taken over and seen by DOS, the program's end.
    bool brkseen = false, brkon = false, dosstop = false;

    // Devices.
    std::unique_ptr<Uart> uart[4];
    // The fitted UART decoding `port`: each decodes the eight ports from its
    // base, a multiple of eight.
    static_assert(kComBase[0] % 8 == 0 && kComBase[1] % 8 == 0 && kComBase[2] % 8 == 0 && kComBase[3] % 8 == 0);
    Uart *uartat(std::uint16_t port, int *reg)
    {
        for (int i = 0; i < 4; ++i) {
            if ((port & ~7u) == kComBase[i]) {
                if (!setup.comfitted[i]) return nullptr;
                *reg = port & 7;
                return uart[i].get();
            }
        }
        return nullptr;
    }
    std::uint16_t comword(int com) const;        // the BIOS data area's word of COMn (0 = COM1)
    Uart *comport(std::uint16_t com);            // the UART that word points at, for INT 14h
    // At the program's end the UARTs go on sending what they hold, as a
    // real PC's do: time runs until it has all reached the far ends.
    void drain();
    std::vector<LptWrite> lptwrites;
    std::uint8_t lptdata = 0;
    int pulses = 0;

    // The program's run: console and open files.
    Result result;
    void newresult();  // empty, as Result() but keeping the strings' memory
    FILE *out = nullptr, *in = nullptr, *err = nullptr;
    std::size_t inpos = 0;
    std::vector<FILE *> files;  // streams opened by dosopen and not yet closed
    void openconsole();
    void closefiles();
};

// The machine the program's platform calls act on: the one running a
// program, else the one made last. Aborts when there is none.
extern Core *running;  // the machine a program runs on
Core *lastmade();
inline Core *currentornull() { return running ? running : lastmade(); }
Core &currentlastmade();
inline Core &current() { return running ? *running : currentlastmade(); }

}  // namespace vpc
