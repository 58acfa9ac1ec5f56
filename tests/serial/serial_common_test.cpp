// The serial behaviour both builds share: speed codes, reading lines,
// writing strings, the modem-ready warning and the one-second wait.
// tests/serial/serial_common_btest.cpp compiles this file again for krondalb.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/config.h"
#include "serial/serial.h"
#include "tests/support/serial_script.h"

namespace {

using namespace serialtest;

// What one status poll of the write loop costs in this build.
void setpollcost(vpc::Machine &m, Nanos cost)
{
#ifdef KRONDALB
    m.setup().bioscost = cost;
#else
    m.setup().portcost = cost;
#endif
}

struct Read {
    int16_t n = -1;
    char buf[300];
    Nanos elapsed = 0;
};

// A virtual PC with a scripted far end on COM1, modem lines up. One per
// case: the UART keeps what arrived after a read ended.
struct Bench {
    vpc::Machine m;
    Script peer{m};

    Bench() { peer.lines(kModemUp); }

    // Opens COM1 at 1200 bit/s; manual dialling keeps cominit quiet.
    static void open()
    {
        cfg.telnum[3] = 'M';
        cominit();
    }

    // Opens the port, lets `script` schedule the far end's part relative to
    // the moment the port is ready, then reads once.
    vpc::Result read(Read &r, int16_t t1, int16_t t2, int16_t t3, int16_t timeout,
                     const std::function<void(Nanos)> &script, bool debug = false)
    {
        std::memset(r.buf, 0x55, sizeof r.buf);
        return m.exec([&] {
            open();
            cfg.debug = debug;
            script(m.now());
            Nanos t0 = m.now();
            r.n = rdbuf(r.buf, t1, t2, t3, timeout);
            r.elapsed = m.now() - t0;
        });
    }
};

// ---- Speed codes ------------------------------------------------------------

// Every divisor is 115200 / baud; the table differs between the builds
// only above 9600 and outside 0 to 6.
struct SpeedCase {
    int16_t code;
    std::int32_t baud;
};

#ifdef KRONDALB
// Parameter bytes 0x43, 0x83, 0xA3, 0xC3, 0xE3; the BIOS goes no faster.
const SpeedCase speedcases[] = {
    {0, 300},  {1, 1200}, {2, 2400}, {3, 4800},  {4, 9600},
    {5, 1200}, {6, 1200}, {7, 1200}, {-1, 1200}, {-32768, 1200},
};
#else
const SpeedCase speedcases[] = {
    {0, 300},   {1, 1200},  {2, 2400}, {3, 4800},  {4, 9600},      {5, 14400},
    {6, 19200}, {7, 1200},  {-1, 1200}, {1000, 1200}, {-32768, 1200},
};
#endif

// What the UART shows after cominit with hs = code, or after cominit at
// hs 1 and then setspd(code).
struct SpeedSeen {
    UartRegs regs;
    int16_t hs;
    std::int32_t linebaud;
};

SpeedSeen speedafter(int16_t code, bool viasetspd)
{
    Bench b;
    SpeedSeen seen{};
    b.m.exec([&] {
        if (viasetspd) {
            cominit();
            setspd(code);
        } else {
            cfg.hs = code;
            cominit();
        }
        seen.regs = uartregs(0x3F8);
        seen.hs = cfg.hs;
    });
    seen.linebaud = b.peer.end.far().speed();
    return seen;
}

TEST(SerialCommon, SpeedCodes)
{
    for (const SpeedCase &c : speedcases) {
        for (bool viasetspd : {false, true}) {
            SCOPED_TRACE((viasetspd ? "setspd " : "hs ") + std::to_string(c.code));
            SpeedSeen seen = speedafter(c.code, viasetspd);
            EXPECT_EQ(seen.regs.divisor, 115200 / c.baud);
            EXPECT_EQ(seen.regs.lcr, 0x03);  // 8 data bits, no parity, 1 stop bit, latch closed
            EXPECT_EQ(seen.linebaud, c.baud);
            EXPECT_EQ(seen.hs, viasetspd ? 1 : c.code);  // setspd leaves hs alone
        }
    }
}

// ---- Terminators and masking ---------------------------------------------

struct TermCase {
    const char *name;
    std::string bytes;
    int16_t t1, t2, t3;
    int16_t want;  // count returned
    std::string line;
};

const TermCase termcases[] = {
    {"star", "12:34*56", '*', '#', NOTERM, 6, "12:34*"},
    {"hash", "ab#cd*", '*', '#', NOTERM, 3, "ab#"},
    {"third terminator", "hello>x*", '*', '#', '>', 6, "hello>"},
    {"bit 7 cleared then matched", std::string("AB\xAA" "C*", 5), '*', NOTERM, NOTERM, 3, "AB*"},
    {"every byte stored 7-bit", std::string("\xC1\xE2\xA3", 3), '#', NOTERM, NOTERM, 3, "Ab#"},
    {"0x88 received matches 0x08", std::string("x\x88y", 3), 0x08, NOTERM, NOTERM, 2, "x\b"},
};

TEST(SerialCommon, Terminators)
{
    for (const TermCase &c : termcases) {
        SCOPED_TRACE(c.name);
        Bench b;
        Read r;
        vpc::Result res = b.read(r, c.t1, c.t2, c.t3, -72,
                               [&](Nanos t) { b.peer.sendat(t + 10 * kMs, c.bytes); });
        EXPECT_EQ(r.n, c.want);
        EXPECT_EQ(std::string(r.buf), c.line);
        EXPECT_EQ(res.out, "");
    }
}

// A terminator argument of 0x88 matches nothing, not even a received 0x88:
// the read runs into its time-out with the characters so far.
TEST(SerialCommon, NoTermNeverEndsARead)
{
    Bench b;
    Read r;
    vpc::Result res = b.read(r, NOTERM, NOTERM, NOTERM, -2,
                           [&](Nanos t) { b.peer.sendat(t + 10 * kMs, std::string("x\x88y", 3)); },
                           true);
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(res.out, "\n timeout in rdbuf, 3 chars rec'd.,\n x\by");
}

// 300 characters without a terminator: the read stops at 280 with a NUL
// in the 281st byte, and the rest is left for the next read.
TEST(SerialCommon, LineLimit)
{
    Bench b;
    Read first, second;
    vpc::Result res = b.m.exec([&] {
        std::memset(first.buf, 0x55, sizeof first.buf);
        b.open();
        cfg.debug = 1;
        b.peer.sendat(b.m.now() + 10 * kMs, std::string(300, 'A'));
        first.n = rdbuf(first.buf, '*', '#', NOTERM, -72);
        second.n = rdbuf(second.buf, '*', '#', NOTERM, -2);
    });
    EXPECT_EQ(first.n, LINEMAX);
    EXPECT_EQ(std::string(first.buf), std::string(280, 'A'));
    EXPECT_EQ(first.buf[281], 0x55);
    EXPECT_EQ(second.n, 0);
    EXPECT_EQ(res.out, "\n timeout in rdbuf, 20 chars rec'd.,\n " + std::string(20, 'A'));
}

// ---- Line lost -------------------------------------------------------------

struct LostCase {
    const char *name;
    std::uint8_t lines;       // modem status lines from the start
    Nanos dropat;             // lines go to 0 this long after the first byte is sent; 0 never
    int16_t want;
    std::string line;
    std::string debugout;     // what -d shows
};

// At 1200 bit/s a character takes 8.33 ms.
#ifdef KRONDALB
// The BIOS takes no character while DSR is off: the read ends as a time-out
// at the first character that comes without it.
const std::string kNoneTaken = "\n timeout in rdbuf, 0 chars rec'd.,\n ";
const LostCase lostcases[] = {
    {"no status at all", 0, 0, 0, "", kNoneTaken},
    {"CTS alone", peer::kCts, 0, 0, "", kNoneTaken},
    {"RI alone", peer::kRi, 0, 0, "", kNoneTaken},
    {"lines dropped after B", kModemUp, 20 * kMs, 0, "AB", "\n timeout in rdbuf, 2 chars rec'd.,\n AB"},
};
#else
const LostCase lostcases[] = {
    {"no status at all", 0, 0, 1, "A", "\nCTS or DCD lost."},
    {"CTS alone keeps it", peer::kCts, 0, 5, "ABCD*", ""},
    {"RI alone keeps it", peer::kRi, 0, 5, "ABCD*", ""},
    {"lines dropped after B", kModemUp, 20 * kMs, 3, "ABC", "\nCTS or DCD lost."},
};
#endif

TEST(SerialCommon, LineLost)
{
    for (const LostCase &c : lostcases) {
        for (bool debug : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (debug ? " debug" : ""));
            Bench b;
            b.peer.lines(c.lines);
            Read r;
            vpc::Result res = b.read(
                r, '*', '#', NOTERM, -72,
                [&](Nanos t) {
                    b.peer.sendat(t + 10 * kMs, "ABCD*");
                    if (c.dropat) b.peer.linesat(t + 10 * kMs + c.dropat, 0);
                },
                debug);
            EXPECT_EQ(r.n, c.want);
            EXPECT_EQ(std::string(r.buf), c.line);
            EXPECT_EQ(res.out, debug ? c.debugout : "");
        }
    }
}

// ---- Time-outs -------------------------------------------------------------

struct TimeoutCase {
    int16_t timeout;
    int ticks;  // the tick change at which the read gives up
};

const TimeoutCase timeoutcases[] = {{-1, 1}, {0, 1}, {7, 1}, {32767, 1}, {-3, 3}, {-72, 72}};

// Silence from the start: the read gives up at the N-th tick change, so
// after N ticks when it starts just past an edge and N - 1 ticks (and a
// little) when it starts just before one.
TEST(SerialCommon, TimeoutsInTicksOfSilence)
{
    for (const TimeoutCase &c : timeoutcases) {
        for (Nanos phase : {Nanos(200000), Nanos(54700000)}) {
            SCOPED_TRACE("timeout " + std::to_string(c.timeout) + " phase " + std::to_string(phase));
            Bench b;
            Read r;
            vpc::Result res = b.read(
                r, '*', '#', NOTERM, c.timeout,
                [&](Nanos) {
                    toedge();
                    until(b.m, b.m.now() + phase);
                },
                true);
            EXPECT_EQ(r.n, 0);
            EXPECT_EQ(res.out, "\n timeout in rdbuf, 0 chars rec'd.,\n ");
            double ticks = r.elapsed / kTick;
            double expect = c.ticks - phase / kTick;
            EXPECT_NEAR(ticks, expect, 0.005);
            EXPECT_GT(ticks, c.ticks - 1);
            EXPECT_LE(ticks, c.ticks);
        }
    }
}

// The limit is on the silence before each character, not on the line.
struct GapCase {
    double gap;  // ticks between characters
    int16_t timeout;
    int16_t want;
};

const GapCase gapcases[] = {
    {0.9, -2, 8},  // no gap holds two tick changes
    {2.5, -2, 0},  // every gap holds two
    {0.9, -1, 0},  // one change is enough for -1, and some gap holds one
};

TEST(SerialCommon, TimeoutCountsSilencePerCharacter)
{
    for (const GapCase &c : gapcases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        Bench b;
        Read r;
        b.read(r, '*', '#', NOTERM, c.timeout, [&](Nanos t) {
            toedge();
            t = b.m.now();
            std::string line = "1234567*";
            for (size_t i = 0; i < line.size(); i++)
                b.peer.sendat(t + Nanos(c.gap * kTick * i) + kMs, line.substr(i, 1));
        });
        EXPECT_EQ(r.n, c.want);
        if (c.want) {
            EXPECT_STREQ(r.buf, "1234567*");
        }
    }
}

// A partial line that falls silent: 0, and the diagnostic shows the part.
TEST(SerialCommon, TimeoutAfterPartialLine)
{
    for (bool debug : {false, true}) {
        Bench b;
        Read r;
        vpc::Result res = b.read(r, '*', '#', NOTERM, -2,
                               [&](Nanos t) { b.peer.sendat(t + 10 * kMs, "abc"); }, debug);
        EXPECT_EQ(r.n, 0);
        EXPECT_EQ(res.out, debug ? "\n timeout in rdbuf, 3 chars rec'd.,\n abc" : "");
        EXPECT_STREQ(r.buf, "abc");
    }
}

// ---- Overrun -----------------------------------------------------------------

// Two characters arrive while the program is busy elsewhere: the UART keeps
// only the second.
TEST(SerialCommon, OverrunLosesAByte)
{
    Bench b;
    Read r;
    b.m.exec([&] {
        b.open();
        b.peer.sendat(b.m.now() + 10 * kMs, "XY");
        b.peer.sendat(b.m.now() + 1500 * kMs, "Z*");
        wait1s();
        r.n = rdbuf(r.buf, '*', '#', NOTERM, -72);
    });
    EXPECT_EQ(r.n, 3);
    EXPECT_STREQ(r.buf, "YZ*");
    EXPECT_EQ(b.m.overruns(0), 1);
}

// ---- Writing -------------------------------------------------------------------

TEST(SerialCommon, WriteSendsEveryCharacter)
{
    Bench b;
    vpc::Result res = b.m.exec([] {
        Bench::open();
        modwrt("ATZ\r");
        wait1s();
    });
    EXPECT_EQ(b.peer.got, "ATZ\r");
    EXPECT_EQ(b.m.sent(0), "ATZ\r");
    EXPECT_EQ(res.out, "");
}

TEST(SerialCommon, EmptyWriteDoesNothing)
{
    Bench b;
    Nanos elapsed = -1;
    vpc::Result res = b.m.exec([&] {
        b.open();
        Nanos t0 = b.m.now();
        modwrt("");
        elapsed = b.m.now() - t0;
        wait1s();
    });
    EXPECT_EQ(elapsed, 0);  // not even a status poll
    EXPECT_EQ(b.m.sent(0), "");
    EXPECT_EQ(res.out, "");
}

// At 300 bit/s a character is on the line 33.3 ms: the write waits for the
// transmitter however fast the status polls are.
TEST(SerialCommon, WriteWaitsForTheTransmitterAtAnyPollCost)
{
    for (Nanos cost : {100, 1000, 1700, 3000}) {
        SCOPED_TRACE("poll cost " + std::to_string(cost));
        Bench b;
        b.peer.end.setspeed(300);
        setpollcost(b.m, cost);
        vpc::Result res = b.m.exec([&] {
            cfg.hs = 0;
            b.open();
            modwrt("ABCD");
            wait1s();
        });
        EXPECT_EQ(res.out, "");
        EXPECT_EQ(b.peer.got, "ABCD");
    }
}

// A transmitter that never empties (its divisor at 65535, a character
// lasts 5.7 s): A goes to the shift register, B to the holding register,
// and C gives up after the 20,000 polls and at least two whole ticks more,
// however fast the polls are, and within a third tick.
TEST(SerialCommon, WriteGivesUpOnATransmitterThatNeverEmpties)
{
    for (Nanos cost : {100, 1000, 5000}) {
        SCOPED_TRACE("poll cost " + std::to_string(cost));
        Bench b;
        setpollcost(b.m, cost);
        Nanos elapsed = 0;
        std::string sent;
        vpc::Result res = b.m.exec([&] {
            b.open();
            outportb(0x3FB, 0x83);
            outportb(0x3F8, 0xFF);
            outportb(0x3F9, 0xFF);
            outportb(0x3FB, 0x03);
            Nanos t0 = b.m.now();
            modwrt("ABC");
            elapsed = b.m.now() - t0;
            sent = b.m.sent(0);
        });
        EXPECT_EQ(res.out, "\n Write failed. Modem not ready.");
        EXPECT_EQ(sent, "A");
        EXPECT_GE(double(elapsed), 20000.0 * double(cost) + 2 * kTick);
        EXPECT_LE(double(elapsed), 20000.0 * double(cost) + 3 * kTick + 20 * kMs);
    }
}

// ---- The modem-ready warning ---------------------------------------------------

struct DsrCase {
    const char *telnum;
    bool dsr;
    bool warn;
};

const DsrCase dsrcases[] = {
    {"ATDT5551212\r", false, true},  {"ATDt5551212\r", false, true},
    {"ATDP5551212\r", false, true},  {"ATDp5551212\r", false, true},
    {"ATDT5551212\r", true, false},  {"ATDP5551212\r", true, false},
    {"ATDM\r", false, false},        {"ATDm\r", false, false},
    {"ATDX1|ATDT555\r", false, false}, {"ATD&F|ATDP555\r", false, false},
};

TEST(SerialCommon, DsrWarningOnlyForDialStrings)
{
    for (const DsrCase &c : dsrcases) {
        SCOPED_TRACE(std::string(c.telnum) + (c.dsr ? " with DSR" : " without DSR"));
        Bench b;
        b.peer.lines(c.dsr ? kModemUp : std::uint8_t(peer::kCts));
        vpc::Result res = b.m.exec([&] {
            std::strcpy(cfg.telnum, c.telnum);
            cominit();
        });
        EXPECT_EQ(res.status, 0);
        EXPECT_EQ(res.out, c.warn ? "\nWarning!  modem does not show data set ready (DSR)." : "");
    }
}

// ---- wait1s ----------------------------------------------------------------------

// 18 changes of the hundredths, which change at tick edges: 17 ticks and
// the rest of the one it starts in.
TEST(SerialCommon, Wait1sLasts17To18Ticks)
{
    for (Nanos phase : {Nanos(100000), Nanos(20000000), Nanos(54800000)}) {
        SCOPED_TRACE(phase);
        Bench b;
        Nanos elapsed = 0;
        b.m.exec([&] {
            toedge();
            until(b.m, b.m.now() + phase);
            Nanos t0 = b.m.now();
            wait1s();
            elapsed = b.m.now() - t0;
        });
        double ticks = elapsed / kTick;
        EXPECT_GE(ticks, 17.0);
        EXPECT_LE(ticks, 18.0);
        EXPECT_NEAR(ticks, 18.0 - phase / kTick, 0.002);
    }
}

}  // namespace
