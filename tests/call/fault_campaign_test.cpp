// The fault campaign: whole calls of krondal on the virtual PC with the
// modem and the time service, each with one fault injected in one phase
// of the call. For every case the program must end with the documented
// status and message, hang up whenever dialup reported a connection, change
// the clocks only through parset from a pair of lines in sequence, and
// leave the difference file holding every record it held plus at most one
// new whole record.
//
// Faults on the line between the PC and the modem (a silent modem, an
// overrun, a speed change, the status lines dropping, bit-7 replies) are
// made by a tap that sits on that line; the service's own faults and the
// call outcomes come from the stand-ins; the disk and the printer port are
// the machine's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "config/config.h"
#include "diflog/diflog.h"
#include "tests/support/diflog_fixture.h"
#include "driver/driver.h"
#include "peer/line.h"
#include "peer/modem.h"
#include "peer/service.h"
#include "platform/vpc/machine.h"
#include "tests/support/tracehint.h"

namespace {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

// ---- The tap on the PC's serial line ----------------------------------------

// Passes bytes and status lines between the PC's UART and the modem, and
// counts the service's time-code lines as they go by, so that a fault can
// start at a chosen place of the call. Its own hop costs one character time
// each way, which the service's delay calibration takes in.
class Tap {
public:
    Tap(peer::Clock &clock, peer::End &pc, peer::End &modem) : clock_(clock), pc_(pc), modem_(modem)
    {
        pc_.setspeed(1200);
        modem_.setspeed(1200);
        pc_.onbyte = [this](std::uint8_t b) { frompc(b); };
        pc_.onlines = [this] { modem_.setlines(pc_.farlines()); };
        modem_.onbyte = [this](std::uint8_t b) { frommodem(b); };
        modem_.onlines = [this] {
            if (!zero) pc_.setlines(modem_.farlines());
        };
        pc_.setlines(modem_.farlines());
        modem_.setlines(pc_.farlines());
    }

    // Runs `fn` `delay` after the PC has sent `text` (the first time).
    void afterpc(const std::string &text, Nanos delay, std::function<void()> fn)
    {
        triggers_.push_back({Trigger::Pc, text, 0, 0, delay, std::move(fn)});
    }
    // Runs `fn` `delay` after the modem has sent `text` (the first time).
    void aftermodem(const std::string &text, Nanos delay, std::function<void()> fn)
    {
        triggers_.push_back({Trigger::Modem, text, 0, 0, delay, std::move(fn)});
    }
    // Runs `fn` before byte `pos` of time-code line `line` (counted from 1
    // after the greeting's ">"; byte 0 is the CR that starts the line) goes
    // on to the PC.
    void atline(int line, int pos, std::function<void()> fn)
    {
        triggers_.push_back({Trigger::Line, "", line, pos, 0, std::move(fn)});
    }

    // Runs `fn` right after the marker that ends time-code line `line` has
    // gone on to the PC.
    void aftermarker(int line, std::function<void()> fn)
    {
        triggers_.push_back({Trigger::Marker, "", line, 0, 0, std::move(fn)});
    }

    // The faults, switched on by the triggers' actions.
    bool drop = false;  // the modem's bytes no longer reach the PC
    bool bit7 = false;  // the modem's bytes reach the PC with bit 7 set
    bool zero = false;  // the PC sees all status lines off
    // The modem loses power: its status lines drop at once, and what it
    // was sending stops at the end of the line under way.
    void poweroff()
    {
        zero = true;
        pc_.setlines(0);
    }
    void stopbit7() { bit7 = false; }
    // The tap's end toward the PC runs at another speed from now on: both
    // directions arrive garbled.
    void mismatch()
    {
        mismatched_ = true;
        pc_.setspeed(pc_.far().speed() == 2400 ? 1200 : 2400);
    }
    // `n` bytes reach the UART at once, faster than any program reads them.
    void burst(int n)
    {
        for (int i = 0; i < n; ++i) pc_.far().onbyte('x');
    }
    // `n` bytes without any terminator, at the line speed.
    void stream(int n)
    {
        for (int i = 0; i < n; ++i) pc_.send('x');
    }

private:
    struct Trigger {
        enum Kind { Pc, Modem, Line, Marker } kind;
        std::string text;
        int line, pos;
        Nanos delay;
        std::function<void()> fn;
        bool fired = false;
    };

    // The tap's ends follow the UART's speed, so that its hop is clean.
    void sync()
    {
        std::int32_t uart = pc_.far().speed();
        if (uart <= 0) return;
        if (!mismatched_) pc_.setspeed(uart);
        modem_.setspeed(uart);
    }
    void fire(Trigger &t)
    {
        t.fired = true;
        if (t.delay == 0) t.fn();
        else clock_.at(clock_.now() + t.delay, t.fn);
    }
    void check(Trigger::Kind kind, const std::string &heard)
    {
        for (Trigger &t : triggers_) {
            if (t.fired || t.kind != kind) continue;
            bool hit = kind == Trigger::Line || kind == Trigger::Marker
                           ? line_ == t.line && pos_ == t.pos
                           : heard.size() >= t.text.size() &&
                                 heard.compare(heard.size() - t.text.size(), t.text.size(), t.text) == 0;
            if (hit) fire(t);
        }
    }
    void frompc(std::uint8_t b)
    {
        sync();
        heardpc_ += static_cast<char>(b);
        check(Trigger::Pc, heardpc_);
        modem_.send(b);
    }
    void frommodem(std::uint8_t b)
    {
        sync();
        heardmodem_ += static_cast<char>(b);
        if (line_ > 0) check(Trigger::Line, "");
        if (!drop) pc_.send(bit7 ? b | 0x80 : b);
        if (zero && (b == '\n' || b == '*' || b == '#')) drop = true;
        check(Trigger::Modem, heardmodem_);
        if (line_ == 0) {
            if (b == '>') line_ = 1;
        } else if (b == '*' || b == '#') {
            pos_ = 0;
            check(Trigger::Marker, "");
            ++line_;
        } else {
            ++pos_;
        }
    }

    peer::Clock &clock_;
    peer::End &pc_, &modem_;
    std::vector<Trigger> triggers_;
    std::string heardpc_, heardmodem_;
    int line_ = 0, pos_ = 0;  // where the service's stream stands
    bool mismatched_ = false;
};

// ---- The campaign's table ---------------------------------------------------

enum Phase { Dialling, Header, Difference, ClockLoop, Comparison, PulseLoop, Hangup, kPhases };
enum Fault {
    CarrierLost,
    ServiceSilent,
    ModemSilent,
    Burst,
    Mismatch,
    StatusZero,
    NoMarker,
    Long300,
    Bit7,
    DiskFull,
    DiskPart,
    LptDies,
    DropAfterMarker,
    Midnight,
    NoLineEnd,
    kFaults
};

const char *const phasenames[kPhases] = {"Dialling",   "Header",    "Difference", "ClockLoop",
                                         "Comparison", "PulseLoop", "Hangup"};
const char *const faultnames[kFaults] = {"CarrierLost", "ServiceSilent", "ModemSilent", "Burst",
                                         "Mismatch",    "StatusZero",    "NoMarker",    "Long300",
                                         "Bit7",        "DiskFull",      "DiskPart",    "LptDies",
                                         "DropAfterMarker", "Midnight",    "NoLineEnd"};

// The service's time-code line at which each phase's fault starts: the
// greeting and lines 1 to 11 are the header, line 12 goes to arcdif, line
// 13 is taken as the first of a pair and 14 completes it (the call starts
// well before second 58), line 15 goes to diftim, and from line 16 on the
// pulse loop reads until the service hangs up.
const int phaseline[kPhases] = {0, 5, 12, 14, 15, 17, 0};

enum Tri { No, Yes, Any };
constexpr int kZeroOrOne = -1;  // status: 1 when a read timed out, which garbled input may or may not cause

struct Expect {
    const char *skip;     // why the combination makes no sense; null when it runs
    int status;           // exit status
    const char *message;  // in standard output (the run has -d); null: no particular one
    bool connected;       // dialup reported a connection, so hang-up is due
    Tri set;              // the clocks are set (by parset, from the right time)
    Tri record;           // a new whole record is added
};

const char *const hungup = "\n Hangup Completed.";
const char *const tomain = "\n time out in main loop.";
const char *const toarc = "\n time out in arcdif.";
const char *const toset = "\n time out after parset.";
const char *const todif = "\n timeout after diftim.";
const char *const seqerr = "\n sequence error";
const char *const diskmsg = "\n Cannot write time difference record.";
const char *const lptmsg = "\n printer-port does not respond to pulse.\n pulsing selection will be disabled.";

// What the cases end in. A call that ends normally sets the clocks, adds
// its record and hangs up.
const Expect normal = {nullptr, 0, hungup, true, Yes, Yes};
// The call fails with NO CARRIER: no connection, nothing to hang up.
const Expect nocarrier = {nullptr, 0, "\n modem answer= NO CARRIER\n", false, No, No};
// A modem that never answers the reset ends the program.
const Expect nomodem = {nullptr, 3, "\n No response from modem. -1\n\n ATZ sent and OK expected.", false, No, No};
// A modem that loses power after the reset: its reply comes one character
// a read, then the echo of the dial command is missing.
const Expect quietdial = {nullptr, 3, "\n No response from modem. -4\n\n Telephone number sent, number echo expected.",
                          false, No, No};
// A printer port dead at its test: pulsing is switched off, the call goes on.
const Expect lptdead = {nullptr, 0, lptmsg, true, Yes, Yes};
// Nothing more arrives: the phase's read times out and the call ends there.
const Expect lostmain = {nullptr, 1, tomain, true, No, No};
// A line that holds no time code where one line's time is taken (cut
// short by an overrun or a power loss, 280 characters without one, what
// the modem says once the line has dropped) fails as a time-out does.
const Expect lostarc = {nullptr, 1, toarc, true, No, No};
const Expect lostset = {nullptr, 1, toset, true, No, Yes};  // also: one-character lines, then nothing
const Expect lostdif = {nullptr, 1, todif, true, Yes, Yes};
// The line that would complete the pair is damaged: a sequence error, and
// a later pair sets the clocks.
const Expect brokenpair = {nullptr, 0, seqerr, true, Yes, Yes};
// A record cannot be written: one message, and the call goes on.
const Expect diskfail = {nullptr, 0, diskmsg, true, Yes, No};
// Garbled from here on: the lines never pass the sequence check; whether a
// read times out depends on what the garbling makes of the terminators.
const Expect garbled = {nullptr, kZeroOrOne, nullptr, true, No, Any};
const Expect garbledlate = {nullptr, kZeroOrOne, nullptr, true, Yes, Yes};  // after the clocks are set

// Combinations that make no sense.
const Expect nodisk = {"no file is written in this phase: the record is written in the difference phase", 0,
                       nullptr, false, No, No};
const Expect nopeerline = {"the service sends nothing before the connect; its lines start in the header phase",
                           0, nullptr, false, No, No};
const Expect afterpct = {"the service stops at the \"%\" that starts the hang-up, so nothing of it is left to fail",
                         0, nullptr, false, No, No};
const Expect noline = {"no service line is read during the hang-up", 0, nullptr, false, No, No};
const Expect noprinter = {"the printer port is not used during the hang-up", 0, nullptr, false, No, No};
const Expect nomarker = {"no marker comes before the connect", 0, nullptr, false, No, No};

// A call across midnight, wherever midnight falls, is a normal call.
const Expect &acrossmidnight = normal;

// Where the faults are made: in dialling, the call outcome (NO CARRIER, a
// silent modem) and the modem's replies (a burst in the wait after the
// reset, 300 characters while the call result is awaited, bit 7 on every
// reply); the speed changes as CONNECT has come. Within the call, at the
// phase's time-code line (a burst and the power loss 14 characters into
// it; the telephone line dropping as the marker before that line reaches
// the PC). In the hang-up, from the "%" on (300 characters instead of the
// OK to the escape). Midnight falls in the phase (see midnight() below);
// the difference file without its last line end is written to in the
// difference phase only.
const Expect table[kPhases][kFaults] = {
    // Columns: CarrierLost, ServiceSilent, ModemSilent, Burst, Mismatch, StatusZero,
    //          NoMarker, Long300, Bit7, DiskFull, DiskPart, LptDies, DropAfterMarker,
    //          Midnight, NoLineEnd.
    // Rows: Dialling, Header, Difference, ClockLoop, Comparison, PulseLoop, Hangup.
    {nocarrier, nopeerline, nomodem, normal, garbled, quietdial, nopeerline, normal, normal, nodisk, nodisk, lptdead,
     nomarker, acrossmidnight, nodisk},
    {lostmain, lostmain, lostmain, normal, garbled, lostarc, normal, normal, normal, nodisk, nodisk, normal, lostarc,
     acrossmidnight, nodisk},
    {lostarc, lostarc, lostarc, lostarc, garbled, lostarc, normal, lostarc, normal, diskfail, diskfail, normal,
     lostarc, acrossmidnight, normal},
    {lostset, lostset, lostset, brokenpair, garbled, lostset, brokenpair, brokenpair, normal, nodisk, nodisk, normal,
     lostset, acrossmidnight, nodisk},
    {lostdif, lostdif, lostdif, lostdif, garbledlate, lostdif, normal, lostdif, normal, nodisk, nodisk, normal,
     lostdif, acrossmidnight, nodisk},
    {normal, normal, normal, normal, normal, normal, normal, normal, normal, nodisk, nodisk, normal, normal, acrossmidnight,
     nodisk},
    {afterpct, afterpct, normal, normal, normal, normal, noline, normal, normal, nodisk, nodisk, noprinter, afterpct,
     acrossmidnight, nodisk},
};

#ifdef KRONDALB
// The BIOS sends and takes nothing while the modem shows neither DSR nor
// CTS: after the power loss the first read times out at once (the modem's
// reply to the reset, in dialling), and nothing more reaches the line, the
// hang-up neither, which the program says and its status tells (4).
const char *const hupfail = "\n Hangup failed: commands not sent.";
const Expect powerloss[kPhases] = {
    nomodem,
    {nullptr, 4, hupfail, true, No, No},
    {nullptr, 4, hupfail, true, No, No},
    {nullptr, 4, hupfail, true, No, Yes},
    {nullptr, 4, hupfail, true, Yes, Yes},
    {nullptr, 4, hupfail, true, Yes, Yes},
    {nullptr, 4, hupfail, true, Yes, Yes},
};
const bool kBios = true;
#else
const bool kBios = false;
#endif

const Expect &expectof(Phase phase, Fault fault)
{
#ifdef KRONDALB
    if (fault == StatusZero) return powerloss[phase];
#endif
    return table[phase][fault];
}

// ---- One call ---------------------------------------------------------------

const double kUtc = diftest::utcof(1997, 12, 8, 17, 0, 0);
const double kClockOffset = 180.0;  // the DOS clock runs three minutes fast
const double kCmosOffset = -120.0;  // the CMOS clock two minutes slow
const std::string kRecords =
    "97-12-05 10:00:14    -0.250s     1.00s\r\n"
    "97-12-06 10:00:14     3.00m    -2.00m\r\n"
    "97-12-07 10:00:14    12.125s     0.00\r\n";

const std::string timeouts[] = {tomain, toarc, toset, todif};

// The records the call starts from: for NoLineEnd, the last one without
// its line end, as a hand edit or a write cut short leaves it.
std::string records(Fault fault) { return fault == NoLineEnd ? kRecords.substr(0, kRecords.size() - 2) : kRecords; }

// Midnight falls at a chosen second of the call (line n's marker arrives
// at second 15 + n): until the clocks are set, the DOS clock's midnight,
// with the DOS clock that many hours fast, 30 ms after the marker of the
// phase's line (within the readings of the step that takes it); from the
// comparison on, the true midnight, which the set clock follows. A pair
// never spans the change of minute, so the comparison that follows a
// midnight in the clock loop is the first one after it.
void midnight(Phase phase, vpc::Setup &s)
{
    static const double at[kPhases] = {5.03, 20.03, 27.03, 28.5, 30, 33, 51};
    const double local0 = 10 * 3600.0;  // true local time of day at power-on: 10:00
    if (phase < Comparison) {
        s.clockoffset = 24 * 3600.0 - local0 - at[phase];
    } else {
        s.utc = diftest::utcof(1997, 12, 9, 7, 0, 0) - at[phase];  // local midnight, 7 hours west
    }
}

bool endswith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool wholerecord(const std::string &s)
{
    static const std::regex rec(
        "[ 0-9-]{2}-[0-9-]{2}-[0-9-]{2} [0-9-]{2}:[0-9-]{2}:[0-9-]{2} +-?[0-9]+\\.[0-9]+[dhms]"
        "( +-?[0-9]+\\.[0-9]+[dhms]| {5}0\\.00)\r\n");
    return std::regex_match(s, rec);
}

struct Outcome {
    vpc::Result result;
    std::string sent;     // what the UART put on the line
    std::size_t sentatloss = std::string::npos;  // its length when the modem lost power
    std::string file;     // krondal.dif afterwards
    double clockoffset;   // the DOS clock minus true local time at power-on
    double dos, cmos;     // each clock minus true local time at the end
    int overruns;
    int bursts = 0;       // bytes injected at once
    std::string nextreads;  // date and time of the record the next run reads
};

Outcome call(Phase phase, Fault fault)
{
    diftest::Disk disk;
    // COM1 at 1200 bit/s, replies required, pulses, clock setting, the rate
    // mode, no redial.
    disk.put("krondal.cfg", "T5551212\r\n1ebysAn\r\n-7\r\n1 1\r\n");
    disk.put("krondal.dif", records(fault));

    vpc::Setup s;
    s.utc = kUtc;
    s.clockoffset = kClockOffset;
    if (fault == Midnight) midnight(phase, s);
    s.cmosoffset = kCmosOffset;
    s.diskdir = disk.dir.string();
    if (fault == DiskFull) s.diskfree = 0;
    if (fault == DiskPart) s.diskfree = 20;  // room for part of a record
    if (fault == LptDies && phase == Dialling) s.lpt = vpc::Setup::LptDead;

    peer::ModemSetup ms;
    if (phase == Dialling && fault == CarrierLost) ms.outcomes = {peer::Outcome{peer::Outcome::NoCarrier, 0}};
    if (phase == Dialling && fault == ModemSilent) ms.outcomes = {peer::Outcome{peer::Outcome::Silent, 0}};
    peer::ServiceSetup ss;
    ss.utc0 = s.utc;
    ss.sessionlength = 30 * kSec;
    int n = phaseline[phase];
    if (n > 0) {
        if (fault == CarrierLost) ss.faults.push_back({peer::Fault::CarrierLost, n});
        if (fault == ServiceSilent) ss.faults.push_back({peer::Fault::SilentFrom, n});
        if (fault == NoMarker) ss.faults.push_back({peer::Fault::NoMarker, n});
        if (fault == Long300) ss.faults.push_back({peer::Fault::Long300, n});
        if (fault == Bit7) ss.faults.push_back({peer::Fault::Bit7, n});
    }

    vpc::Machine m(s);
    peer::Wire dte(m);    // a: the tap, b: the modem
    peer::Wire phone(m);  // a: the modem, b: the service
    peer::Service service(m, phone.b, ss);
    peer::Modem modem(m, dte.b, phone.a, ms);
    Tap tap(m, m.line(0), dte.a);

    Outcome o;
    const int burst = 16;
    auto start = [&](std::function<void()> fn) {
        if (phase == Dialling) tap.afterpc("ATZ\r", 0, fn);
        else if (phase == Hangup) tap.afterpc("%", 0, fn);
        else tap.atline(n, 0, fn);
    };
    switch (fault) {
    case ModemSilent:
        if (phase != Dialling) start([&] { tap.drop = true; });
        break;
    case Burst:
        o.bursts = burst;
        if (phase == Dialling) tap.afterpc("ATZ\r", 500 * kMs, [&] { tap.burst(burst); });  // in wait1s
        else if (phase == Hangup) tap.afterpc("%", 500 * kMs, [&] { tap.burst(burst); });
        else tap.atline(n, 14, [&] { tap.burst(burst); });  // inside the date
        break;
    case Mismatch:
        if (phase == Dialling) tap.aftermodem("CONNECT 1200\r\n", 0, [&] { tap.mismatch(); });
        else start([&] { tap.mismatch(); });
        break;
    case StatusZero: {
        auto poweroff = [&] {
            tap.poweroff();
            o.sentatloss = m.sent(0).size();
        };
        if (phase == Dialling || phase == Hangup) start(poweroff);
        else tap.atline(n, 14, poweroff);  // inside the date
        break;
    }
    case Long300:
        if (phase == Dialling) tap.afterpc("ATDT5551212\r", kSec, [&] { tap.stream(300); });
        if (phase == Hangup) tap.afterpc("+++", 200 * kMs, [&] { tap.stream(300); });
        break;
    case Bit7:
        if (phase == Dialling) {
            tap.afterpc("ATZ\r", 0, [&] { tap.bit7 = true; });
            tap.aftermodem("CONNECT 1200\r\n", 0, [&] { tap.stopbit7(); });
        }
        if (phase == Hangup) start([&] { tap.bit7 = true; });
        break;
    case LptDies:
        if (phase != Dialling) start([&] { m.setlpt(vpc::Setup::LptDead); });
        break;
    case DropAfterMarker:
        // The telephone line drops as the marker before the phase's line
        // reaches the PC: its echo finds the modem back in command mode.
        tap.aftermarker(n - 1, [&] { phone.b.setlines(phone.b.lines() & ~peer::kDcd); });
        break;
    default: break;
    }

    o.clockoffset = s.clockoffset;
    o.result = m.run(krondal, {"-d"});
    o.sent = m.sent(0);
    o.file = disk.get("krondal.dif");
    o.dos = m.dosminustrue();
    o.cmos = m.cmosminustrue();
    o.overruns = m.overruns(0);

    // The next run's reading of the file.
    vpc::Setup next;
    next.diskdir = disk.dir.string();
    vpc::Machine again(next);
    PrevDiff p{};
    again.exec([&] {
        rdcfg();
        p = prevdif;
    });
    char date[40];
    std::snprintf(date, sizeof date, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", p.yr % 100, p.mon, p.day, p.hour, p.min,
                  p.sec);
    o.nextreads = date;
    return o;
}

struct Case {
    Phase phase;
    Fault fault;
};

// Only the combinations that make sense: a skipped test means a missing tool.
std::vector<Case> allcases()
{
    std::vector<Case> v;
    for (int p = 0; p < kPhases; ++p)
        for (int f = 0; f < kFaults; ++f)
            if (!expectof(Phase(p), Fault(f)).skip) v.push_back({Phase(p), Fault(f)});
    return v;
}

class FaultCampaign : public ::testing::TestWithParam<Case> {};

TEST_P(FaultCampaign, EndsAsDocumented)
{
    const Case &c = GetParam();
    const Expect &e = expectof(c.phase, c.fault);
    Outcome o = call(c.phase, c.fault);
    const std::string &out = o.result.out;
    SCOPED_TRACE("standard output:\n" + out);

    // The exit status, and the message that tells why.
    bool timedout = false;
    for (const std::string &t : timeouts) timedout |= out.find(t) != std::string::npos;
    if (e.status == kZeroOrOne) {
        EXPECT_EQ(o.result.status, timedout ? 1 : 0);
    } else {
        EXPECT_EQ(o.result.status, e.status);
    }
    EXPECT_EQ(o.result.aborted, o.result.status == 3);
    EXPECT_EQ(o.result.err, o.result.aborted ? "Abnormal program termination\r\n" : "");
    // A hang-up not sent (4) tells more than a time-out before it.
    if (o.result.status != 3 && o.result.status != 4) {
        EXPECT_EQ(timedout, o.result.status == 1) << "a time-out message goes with status 1";
    }
    if (e.message) {
        EXPECT_NE(out.find(e.message), std::string::npos) << "message: " << e.message;
    }
    if (o.bursts) {
        EXPECT_GE(o.overruns, o.bursts - 1) << "the burst overran the UART";
    }

    // Hang-up after every connection, and only then.
    if (kBios && o.sentatloss != std::string::npos) {
        EXPECT_EQ(o.sent.size(), o.sentatloss) << "the BIOS sent to a modem without DSR and CTS";
    } else if (e.connected) {
        std::string tail = o.sent.substr(o.sent.size() > 40 ? o.sent.size() - 40 : 0);
        EXPECT_TRUE(endswith(o.sent, "%+++ATH0\rATZ\r")) << "no hang-up after the connection; sent: " << tail;
    } else {
        EXPECT_EQ(o.sent.find('%'), std::string::npos) << "hang-up without a connection";
    }

    // The clocks: untouched, or set from the time of the line that the
    // sequence check accepted (the time since its marker, within half a tick).
    bool set = out.find("\n Computer clock set.") != std::string::npos;
    bool cmosset = out.find("\n CMOS clock set.") != std::string::npos;
    if (e.set != Any) {
        EXPECT_EQ(set, e.set == Yes) << "clock set";
    }
    EXPECT_EQ(cmosset, set);
    if (set) {
        EXPECT_NEAR(o.dos, 0.0, 0.031) << "the DOS clock was set to another time than the line's";
        EXPECT_NEAR(o.cmos, 0.0, 1.0) << "the CMOS clock was set to another time than the line's";
    } else {
        EXPECT_NEAR(o.dos, o.clockoffset, 0.05) << "the DOS clock changed without parset";
        EXPECT_NEAR(o.cmos, kCmosOffset, 1.0) << "the CMOS clock changed without parset";
    }

    // The difference file: the records it held, then at most one whole one,
    // on a line of its own.
    const std::string before = records(c.fault);
    ASSERT_EQ(o.file.compare(0, before.size(), before), 0) << "an earlier record was changed:\n" << o.file;
    // A record that could not be written whole is blanked.
    std::string added = o.file.substr(before.size());
    if (c.fault == NoLineEnd && !added.empty()) {
        EXPECT_EQ(added.substr(0, 2), "\r\n") << "the record glued onto the last one";
        added = added.substr(std::min<std::size_t>(2, added.size()));
    }
    bool blank = added.find_first_not_of(' ') == std::string::npos;
    // After a set, and a comparison that followed it, a second record of
    // the same time: what the set left.
    std::size_t second = added.find("\r\n") + 2;
    bool pair = !blank && second < added.size();
    std::string after = pair ? added.substr(second) : "";
    if (pair) added = added.substr(0, second);
    EXPECT_TRUE(blank || wholerecord(added)) << "not one whole record: [" << added << "]";
    if (pair) {
        EXPECT_TRUE(set || out.find("\n Computer clock could not be set.") != std::string::npos)
            << "a second record without a set";
        EXPECT_NE(out.find("\n Computer time= "), std::string::npos) << "a second record without a comparison";
        EXPECT_TRUE(wholerecord(after)) << "not one whole record: [" << after << "]";
        EXPECT_EQ(after.substr(0, 17), added.substr(0, 17)) << "the record after the set has another time";
    }
    if (e.record != Any) {
        EXPECT_EQ(!blank, e.record == Yes) << "record added";
    }
    // Across midnight the record still tells how fast the DOS clock was.
    if (c.fault == Midnight && !blank) {
        double v = std::atof(added.c_str() + 17);
        if (o.clockoffset < 3600) {
            EXPECT_EQ(added[26], 's') << "record: " << added;
            EXPECT_NEAR(v, o.clockoffset, 0.06) << "record: " << added;
        } else {
            EXPECT_EQ(added[26], 'h') << "record: " << added;
            EXPECT_NEAR(v, o.clockoffset / 3600, 1.0) << "record: " << added;
        }
    }
    // The next run reads the last whole record.
    std::string last = blank ? kRecords.substr(kRecords.rfind("\r\n", kRecords.size() - 3) + 2) : pair ? after : added;
    EXPECT_EQ(o.nextreads, last.substr(0, 17));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultCampaign, ::testing::ValuesIn(allcases()),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             return std::string(phasenames[i.param.phase]) + "_" + faultnames[i.param.fault];
                         });

}  // namespace
