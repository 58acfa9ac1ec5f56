// The virtual PC: a deterministic IBM PC in virtual time, on which the
// program runs in tests, the runners and the demo.
//
// Virtual time counts nanoseconds since power-on. Each platform call costs
// a fixed time of its kind; events of the peers wired to the serial ports
// run when virtual time reaches them. The machine knows the true time and
// lets its clocks be set up fast, slow or drifting against it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peer/line.h"
#include "platform/pc.h"

namespace vpc {

using peer::Nanos;
class Disk;

// The DOS clock's day of 0x1800B0 ticks assumes a timer of about 1193180
// Hz; the PC's runs at 1193182 Hz, so at clockppm 0 the DOS clock gains
// this much on true time, as on a real PC (about 0.147 s a day).
constexpr double kDosGainPpm = (1193182.0 / 65536.0 / (0x1800B0 / 86400.0) - 1.0) * 1e6;

// Modem-control lines of the UART as its line end drives them (MCR bits).
enum : std::uint8_t { kDtr = 0x01, kRts = 0x02, kOut2 = 0x08 };

struct Setup {
    double utc = 881600400.0;  // true UTC at power-on, Unix seconds (1997-12-08 17:00:00)
    int zonewest = 7;          // local standard time = UTC - zonewest hours
    bool usdst = true;         // US daylight saving applies
    double clockoffset = 0;    // DOS clock minus true local time at power-on, s
    double cmosoffset = 0;     // CMOS clock minus true local time at power-on, s
    double clockppm = 0;       // rate error of the tick counter
    double cmosppm = 0;        // rate error of the real-time clock

    Nanos portcost = 1000;     // an inportb/outportb/peekw
    Nanos bioscost = 5000;     // an INT 1Ah or INT 14h call
    Nanos doscost = 10000;     // an INT 21h call
    Nanos filecost = 20000;    // a file open/close
    Nanos int14timeout = pc::kInt14Wait;  // each wait of the BIOS in INT 14h 01h and 02h

    bool comfitted[4] = {true, true, false, false};  // UARTs at 0x3F8, 0x2F8, 0x3E8, 0x2E8
    // What their receivers hold while the program does not read (Uart::Rx):
    // 0 an 8250's one register, 1 a 16550 with its FIFO left on, 2 an
    // emulator's line that waits (QEMU).
    std::uint8_t uartrx = 0;
    // Where POST looks for UARTs to list in the BIOS data area: an IBM POST
    // only at 0x3F8 and 0x2F8; many later BIOSes also at 0x3E8 and 0x2E8.
    bool postfour = false;
    enum Lpt { LptPresent, LptAbsent, LptDead } lpt = LptPresent;  // 0x378
    // The real-time clock: running; not running (its reads fail with the
    // carry until a set starts it); or none (every call fails, as on an XT).
    enum Rtc { RtcOk, RtcCarry, RtcNone } rtc = RtcOk;
    // Sets that are accepted and ignored, as DOSBox does: INT 21h 2Dh
    // returns AL 0 and leaves the time; INT 1Ah 03h and 05h return carry
    // clear and leave the CMOS clock.
    bool dosignoresets = false;
    bool rtcignoresets = false;
    // DOS 3.3 and later: a set of the DOS date or time (INT 21h 2Bh, 2Dh)
    // also sets the CMOS clock; earlier versions leave it alone.
    bool dossetscmos = false;
    // FreeDOS: a set of the DOS date reloads the DOS time from the CMOS
    // clock's whole second (the hundredths of a time set before are lost).
    bool dosdatereloads = false;
    // The real-time clock's daylight-saving option at power-on (bit 0), as
    // an earlier call may have left it.
    std::uint8_t rtcdst = 0;
    // Ctrl-Break pressed at this time since power-on; -1: never. DOS ends a
    // program that has not taken the break over at its next console call
    // ("^C"), and nothing of the program runs after it.
    Nanos ctrlbreak = -1;
    // The program is held up, as by a TSR or a held Pause key: its first
    // platform call at or after holdat (since power-on) comes holdfor
    // later, the line and the peers going on meanwhile; -1: never.
    Nanos holdat = -1;
    Nanos holdfor = 0;
    // The BIOS has INT 14h function 05h, extended port control (PS/2 and
    // later); the IBM PC's and AT's return from it with AX unchanged.
    bool int14ext = true;

    // Standard input is the keyboard: the user types stdintext, its first
    // line but the Enter at typedat (-1: with the rest), the rest at
    // stdinat; a line read waits for the Enter, as DOS's does. Typed out,
    // the keyboard gives a Ctrl-Z, as a user ends the input.
    std::string stdintext;     // standard input of the program, from its start at each run
    Nanos stdinat = 0;         // when the user types it: a read waits until then
    Nanos typedat = -1;
    bool realstdin = false;    // read the host's standard input instead
    bool passthrough = false;  // copy standard output and error to the host's
    std::string diskdir = "."; // the program's current directory
    Disk *disk = nullptr;      // when set, the current directory is this disk in memory instead
    long diskfree = -1;        // bytes the disk takes before writes fail; -1 no limit
    // Files with DOS's read-only attribute (names in any case): an open
    // that would write one is refused, access denied, whoever runs the test.
    std::vector<std::string> readonly;
    bool realtime = false;     // virtual time never runs ahead of the wall clock
    // A polling loop that reads the same values round after round, with
    // nothing due to change them, is moved on in whole rounds to just before
    // the next change: the program sees the same values at the same times,
    // in far fewer calls. For loops of two to four reads, which in this
    // program count nothing but what they see (see platform/vpc/idle.cpp).
    bool skipidle = false;
};

// One write to the printer port's data register.
struct LptWrite {
    Nanos at;
    std::uint8_t value;
};

// A set of one of the clocks that the program made through the DOS or BIOS
// service: when it took effect, the values given, and what came back.
struct ClockSet {
    enum Kind : std::uint8_t { DosTime, DosDate, RtcTime, RtcDate } kind;
    Nanos at;
    // A time: hour, minute, second, then the hundredths (DOS) or the
    // daylight-saving option (CMOS); a date: full year, month, day. The
    // CMOS clock's values as its BCD bytes give them.
    int v[4];
    std::uint8_t status;  // DOS's AL (0 or 0xFF); the BIOS's carry (0 or 1)
};

struct Result {
    int status = 0;        // exit status
    bool aborted = false;  // ended by the abnormal end (status 3)
    std::string out;       // standard output
    std::string err;       // standard error
};

class Machine : public peer::Clock {
public:
    explicit Machine(const Setup &setup = Setup());
    ~Machine() override;
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Back to power-on with `setup`, exactly as a new machine would be:
    // time 0, clocks, UARTs and their line ends, printer port, no events.
    // Stand-ins wired to it before must be gone. It keeps what it has made
    // (console streams, the UARTs' memory): cheaper than a new one, for
    // callers that run the program very often.
    void reset(const Setup &setup);

    // Clock of the peers: virtual time.
    Nanos now() const override;
    void at(Nanos when, std::function<void()> fn) override;

    // The line end of the UART at standard address `uart` (0 = 0x3F8, then
    // 0x2F8, 0x3E8, 0x2E8) for a peer: the UART is the other end. The UART
    // drives its modem-control bits as its lines: kDtr, kRts, kOut2.
    peer::End &line(int uart);
    void setlinedelay(int uart, Nanos topeer, Nanos frompeer);
    // The BIOS data area's word of COMn (0 = COM1): the base address POST
    // found for it, the ports found listed in order with no holes; 0 when
    // it found fewer.
    std::uint16_t comword(int com) const;

    // Runs a program to its end. Static records of the program are
    // reloaded first, so each run starts from their built-in values.
    // args are the words of the command line after the program's name.
    Result run(int (*entry)(int, char **), const std::vector<std::string> &args);
    // Runs any piece of the program's code the same way (static records
    // reloaded, the program's end caught): for tests of single routines.
    Result exec(const std::function<void()> &body);

    // Lets time pass with no program running (peers' events run).
    void idle(Nanos span);

    // What the machine knows.
    double trueutc() const;           // true UTC now, Unix seconds
    double truelocal() const;         // true local civil time now, as Unix-style seconds
    double dosminustrue() const;      // DOS clock (with its sub-tick phase) minus true local
    double cmosminustrue() const;     // CMOS clock minus true local
    std::uint8_t rtcdst() const;      // the real-time clock's daylight-saving option now
    bool rtcrunning() const;          // its reads do not fail
    std::uint32_t ticks() const;      // BIOS tick count now
    const std::vector<LptWrite> &lptwrites() const;
    int pulses() const;               // D0 rising edges written to the printer port
    std::uint64_t calls() const;      // platform calls made so far
    const std::string &sent(int uart) const;  // every byte the UART put on the line
    int overruns(int uart) const;     // received bytes lost to overrun
    // fn sees every byte that reaches the UART from the line, as it arrives.
    void watch(int uart, std::function<void(std::uint8_t)> fn);
    // fn sees every set of a clock that the program makes, as it is made
    // (not those that DOS passes on to the CMOS clock itself).
    void watchsets(std::function<void(const ClockSet &)> fn);

    // Settings that tests change between or before runs.
    Setup &setup();
    void setlpt(Setup::Lpt state);
    void setdiskfree(long bytes);

    // Programs run (run, exec) by all machines of this process so far.
    static std::uint64_t runs();

private:
    struct State;
    std::unique_ptr<State> st_;
};

}  // namespace vpc
