// The host's COM ports on a pseudo-terminal: the BIOS data area, the
// UART's registers and INT 14h acting on the device, and the mapping of
// the divisor and of the BIOS parameter byte to the line speed; and what
// the program's own poll loops cost and how soon they see a character.
#include "tests/support/host_fixture.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include "config/config.h"
#include "platform/host/privilege.h"
#include "platform/host/speed.h"
#include "platform/host/uucplock.h"
#include "platform/platform.h"
#include "serial/serial.h"

namespace {

enum { RBR = 0, IER = 1, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7 };

TEST(HostSerialSpeed, DivisorGivesTheRateOfThePcClock)
{
    struct Case {
        uint16_t divisor;
        int32_t baud;
    } cases[] = {{384, 300}, {96, 1200}, {48, 2400}, {24, 4800}, {12, 9600}, {8, 14400},
                 {6, 19200}, {3, 38400}, {1, 115200}, {0, 2}, {1047, 110}};
    for (const Case &c : cases) EXPECT_EQ(host::divisorbaud(c.divisor), c.baud) << c.divisor;
}

TEST(HostSerialSpeed, BiosParameterByteGivesRateAndFraming)
{
    struct Case {
        uint8_t param;
        int32_t baud;
        int bits;
        bool parity, odd, twostop;
    } cases[] = {
        {0x43, 300, 8, false, false, false},  {0x83, 1200, 8, false, false, false},
        {0xA3, 2400, 8, false, false, false}, {0xC3, 4800, 8, false, false, false},
        {0xE3, 9600, 8, false, false, false}, {0x1A, 110, 7, true, false, false},
        {0x6E, 600, 7, true, true, true},     {0x33, 150, 8, false, false, false},
    };
    for (const Case &c : cases) {
        host::Framing f = host::paramframing(c.param);
        EXPECT_EQ(host::parambaud(c.param), c.baud) << std::hex << int(c.param);
        EXPECT_EQ(f.bits, c.bits) << std::hex << int(c.param);
        EXPECT_EQ(f.parity, c.parity) << std::hex << int(c.param);
        EXPECT_EQ(f.parity && f.odd, c.odd) << std::hex << int(c.param);
        EXPECT_EQ(f.twostop, c.twostop) << std::hex << int(c.param);
    }
    host::Framing f = host::lcrframing(0x1B);  // 8 bits, even parity
    EXPECT_EQ(f.bits, 8);
    EXPECT_TRUE(f.parity);
    EXPECT_FALSE(f.odd);
}

// COM1 on the slave end of a pseudo-terminal; the test plays the modem
// on the master end.
class HostSerial : public HostMachine {
protected:
    void SetUp() override
    {
        HostMachine::SetUp();
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        use({{"KRONDAL_COM1", ::ptsname(master_)}});
    }
    void TearDown() override
    {
        HostMachine::TearDown();
        ::close(master_);
    }
    // The slave's termios, as the master sees them.
    termios2 line() const
    {
        termios2 t{};
        ::ioctl(master_, TCGETS2, &t);
        return t;
    }
    void modemsends(const std::string &s) const { ASSERT_EQ(::write(master_, s.data(), s.size()), ssize_t(s.size())); }
    std::string modemheard() const
    {
        std::string got;
        pollfd p{master_, POLLIN, 0};
        char buf[64];
        while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    // Polls the line status as rdbuf does until data is ready.
    static bool dataready()
    {
        for (int i = 0; i < 2000; ++i)
            if (inportb(0x3F8 + LSR) & 0x01) return true;
        return false;
    }

    int master_ = -1;
};

TEST_F(HostSerial, DataAreaShowsThePortsWhoseDevicesOpen)
{
    EXPECT_EQ(peekw(0x40, 0), 0x3F8);
    EXPECT_EQ(peekw(0x40, 2), 0);  // COM2's device is not there
    EXPECT_EQ(peekw(0x40, 4), 0);
    EXPECT_EQ(peekw(0x40, 6), 0);
    EXPECT_EQ(peekw(0x40, 8), 0);  // nor LPT1's
    EXPECT_EQ(inportb(0x2F8 + LSR), 0xFF);  // nothing answers at COM2's address
    EXPECT_EQ(inportb(0x300), 0xFF);
    EXPECT_EQ(inportb(0x378), 0xFF);
}

// The port is locked as minicom and cu lock it: a lock file with the PID,
// TIOCEXCL on the open device; a lock of a live process keeps the port
// from the program, one whose process is gone is taken over, and the lock
// goes with the machine.
TEST_F(HostSerial, PortIsLockedAndALiveLockKeepsIt)
{
    std::string pts = ::ptsname(master_);
    std::string lock = path("LCK.." + pts.substr(5).replace(3, 1, "_"));
    EXPECT_EQ(host::lockname(pts), "LCK.." + pts.substr(5).replace(3, 1, "_"));
    EXPECT_EQ(host::lockname("/dev/ttyS0"), "LCK..ttyS0");

    // A lock of a process that has ended.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    put(lock.substr(dir_.string().size() + 1), std::to_string(gone) + "\n");
    EXPECT_EQ(peekw(0x40, 0), 0x3F8);
    char mine[16];
    std::snprintf(mine, sizeof mine, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(get(lock.substr(dir_.string().size() + 1)), mine);
    int excl = 0;
    ASSERT_EQ(::ioctl(host::machine().com[0]->fd(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    host::reset();
    EXPECT_FALSE(std::filesystem::exists(lock));

    // A lock of a live process (this test's parent).
    char theirs[16];
    std::snprintf(theirs, sizeof theirs, "%10d\n", static_cast<int>(::getppid()));
    put(lock.substr(dir_.string().size() + 1), theirs);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(peekw(0x40, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) + ": COM1 (" + pts +
                                                            "): in use by process " + std::to_string(::getppid()) +
                                                            "\n");
    host::reset();
    EXPECT_EQ(get(lock.substr(dir_.string().size() + 1)), theirs);
}

// Lock files as other programs leave them: a PID as text of any length
// (four bytes too, which old programs wrote as a binary int), a binary int,
// an empty file that its program is about to write, and no lock directory.
TEST_F(HostSerial, LocksOfOtherProgramsAreReadAsTheyAreMeant)
{
    const std::string device = "/dev/ttyS7";  // no such device: only its lock is wanted
    const std::string name = host::lockname(device);
    const pid_t live = 1;  // init lives as long as the test does
    int bin = live;
    const struct {
        const char *what;
        std::string bytes;
        pid_t owner;  // what take() returns
    } cases[] = {
        {"four bytes of text", "   1", live},
        {"three digits and a newline", "  1\n", live},
        {"ten characters", "         1\n", live},
        {"a binary int", std::string(reinterpret_cast<const char *>(&bin), 4), live},
        {"a binary int of a process gone", std::string("\xff\xff\xff\x7f", 4), 0},
        {"nothing in it, for good", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(name, c.bytes);
        host::UucpLock lock;
        EXPECT_EQ(lock.take(device), c.owner);
        if (c.owner) {
            EXPECT_EQ(get(name), c.bytes);  // a live lock is left as it is
        }
        lock.release();
    }

    // An empty lock is another program's that is writing it: given a
    // moment, its PID is there, and the port is its.
    put(name, "");
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        put(name, "         1\n");
    });
    host::UucpLock lock;
    EXPECT_EQ(lock.take(device), live);
    writer.join();
    EXPECT_EQ(get(name), "         1\n");

    // Without the lock directory no lock is taken, and the caller is told.
    use({{"KRONDAL_LOCKDIR", path("no such directory")}});
    host::UucpLock none;
    errno = 0;
    EXPECT_EQ(none.take(device), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A run with privilege takes the lock where every program takes it,
// whatever the environment says, and takes no pseudo-terminal for a modem:
// anyone can put a fake service behind one.
TEST_F(HostSerial, PrivilegedRunLocksInTheSystemDirectoryAndRefusesAPseudoTerminal)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the map file of root's";
    ASSERT_EQ(::chown(::ptsname(master_), 65534, static_cast<gid_t>(-1)), 0);
    put("krondal.conf", "KRONDAL_COM1=" + std::string(::ptsname(master_)) + "\n");
    ::chmod(path("krondal.conf").c_str(), 0644);
    std::string lock = "/var/lock/" + host::lockname(::ptsname(master_));
    std::filesystem::remove(lock);  // the pseudo-terminal is this test's: a lock of it is stale
    auto [status, out] = unprivileged([this] {
        host::pretendprivileged(path("krondal.conf"));
        host::reset();
        if (host::lockdir() != "/var/lock") return 10;
        return peekw(0x40, 0) == 0 ? 0 : 11;
    });
    EXPECT_EQ(status, 0) << out;
    EXPECT_FALSE(std::filesystem::exists(lock));  // given up with the port
    EXPECT_EQ(out, std::string(program_invocation_short_name) + ": COM1 (" + ::ptsname(master_) +
                       "): a pseudo-terminal is no modem in a privileged run: " + std::strerror(EPERM) + "\n");
}

// A device that opens but is not a terminal: the port is not installed,
// for the registers and for the BIOS alike, and standard error says why.
TEST_F(HostSerial, DeviceThatIsNoTerminalIsAPortNotInstalled)
{
    use({{"KRONDAL_COM2", "/dev/null"}});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(peekw(0x40, 2), 0);
    EXPECT_EQ(inportb(0x2F8 + LSR), 0xFF);
    EXPECT_EQ(int14init(1, 0x83), 0x8000);
    EXPECT_EQ(int14stat(1) & 0x8000, 0x8000);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) +
                                                            ": COM2 (/dev/null): not a serial device: " +
                                                            std::strerror(ENOTTY) + "\n");
    EXPECT_EQ(peekw(0x40, 0), 0x3F8);  // COM1, a terminal, is there
}

TEST_F(HostSerial, DivisorSetsTheDeviceSpeedWhenTheLatchCloses)
{
    // The device starts elsewhere; the first speed the program programs
    // reaches it, whatever the UART's latch held before.
    termios2 t0 = line();
    t0.c_cflag = (t0.c_cflag & ~CBAUD) | BOTHER;
    t0.c_ispeed = t0.c_ospeed = 2400;
    ASSERT_EQ(::ioctl(master_, TCSETS2, &t0), 0);
    const uint16_t divisors[] = {12, 384, 96, 48, 24, 12, 8, 6};
    const speed_t bauds[] = {9600, 300, 1200, 2400, 4800, 9600, 14400, 19200};
    for (int i = 0; i < 8; ++i) {
        outportb(0x3F8 + LCR, 0x83);
        outportb(0x3F8 + RBR, static_cast<uint8_t>(divisors[i] & 0xFF));
        outportb(0x3F8 + IER, static_cast<uint8_t>(divisors[i] >> 8));
        outportb(0x3F8 + LCR, 0x03);
        termios2 t = line();
        EXPECT_EQ(t.c_ospeed, bauds[i]);
        EXPECT_EQ(t.c_ispeed, bauds[i]);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        EXPECT_NE(t.c_cflag & HUPCL, tcflag_t(0));  // whatever ends the program, the last close drops DTR
        EXPECT_NE(t.c_cflag & CLOCAL, tcflag_t(0));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), tcflag_t(0));  // raw
    }
    // The latch reads back while open.
    outportb(0x3F8 + LCR, 0x83);
    EXPECT_EQ(inportb(0x3F8 + RBR), 6);
    EXPECT_EQ(inportb(0x3F8 + IER), 0);
    outportb(0x3F8 + LCR, 0x03);
}

// While the port is open it is exclusive and hangs up at the last close
// (so that a death the program cannot catch still drops DTR); at the end
// both are as the program found them, HUPCL on or off, and an ordinary
// user's program opens the port again.
TEST_F(HostSerial, PortIsExclusiveAndHangsUpOnCloseWhileOpenAndIsLeftAsFound)
{
    for (bool hup : {true, false}) {
        termios2 t0 = line();
        t0.c_cflag = hup ? (t0.c_cflag | HUPCL) : (t0.c_cflag & ~HUPCL);
        ASSERT_EQ(::ioctl(master_, TCSETS2, &t0), 0);
        t0 = line();
        int look = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(look, 0);
        auto exclusive = [look] {
            int on = -1;
            EXPECT_EQ(::ioctl(look, TIOCGEXCL, &on), 0);
            return on;
        };
        EXPECT_EQ(exclusive(), 0);
        ASSERT_EQ(peekw(0x40, 0), 0x3F8);  // the port opens
        EXPECT_EQ(exclusive(), 1) << "hup " << hup;
        EXPECT_NE(line().c_cflag & HUPCL, tcflag_t(0)) << "hup " << hup;
        host::reset();  // the program's end
        termios2 t1 = line();
        EXPECT_EQ(exclusive(), 0) << "hup " << hup;
        EXPECT_EQ(t1.c_cflag, t0.c_cflag) << "hup " << hup;
        EXPECT_EQ(t1.c_iflag, t0.c_iflag);
        EXPECT_EQ(t1.c_lflag, t0.c_lflag);
        EXPECT_EQ(t1.c_oflag, t0.c_oflag);
        EXPECT_EQ(t1.c_ospeed, t0.c_ospeed);
        std::string slave = ::ptsname(master_);
        ::chmod(slave.c_str(), 0666);  // a port of the user's group, as a dial-out port is
        auto [status, out] = unprivileged([&] {
            int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            return fd >= 0 ? 0 : errno;
        });
        EXPECT_EQ(status, 0) << std::strerror(status);
        ::close(look);
    }
}

TEST_F(HostSerial, CharactersPassBothWaysThroughTheRegisters)
{
    outportb(0x3F8 + IER, 0);
    outportb(0x3F8 + MCR, 0x03);
    EXPECT_EQ(inportb(0x3F8 + LSR) & 0x21, 0x20);  // transmitter empty, nothing received
    for (char c : std::string("ATZ\r")) {
        while (!(inportb(0x3F8 + LSR) & 0x20)) {
        }
        outportb(0x3F8 + RBR, static_cast<uint8_t>(c));
    }
    EXPECT_EQ(modemheard(), "ATZ\r");

    modemsends("OK");
    std::string got;
    while (got.size() < 2 && dataready()) got += static_cast<char>(inportb(0x3F8 + RBR));
    EXPECT_EQ(got, "OK");
    EXPECT_EQ(inportb(0x3F8 + LSR) & 0x01, 0);

    outportb(0x3F8 + SCR, 0x5A);
    EXPECT_EQ(inportb(0x3F8 + SCR), 0x5A);
}

// A pseudo-terminal has no modem lines: CTS, DSR and DCD show on while its
// far end is there, and all lines drop when it goes.
TEST_F(HostSerial, PseudoTerminalShowsTheModemLinesOnUntilItsFarEndGoes)
{
    EXPECT_EQ(inportb(0x3F8 + MSR), 0xB0);
    EXPECT_EQ(inportb(0x3F8 + MSR), 0xB0);  // no change bits: nothing changed
    ::close(master_);
    master_ = -1;
    inportb(0x3F8 + LSR);  // the look at the receiver finds the hang-up
    EXPECT_EQ(inportb(0x3F8 + MSR), 0x0B);  // all off, each with its change bit
    EXPECT_EQ(inportb(0x3F8 + MSR), 0x00);
}

TEST_F(HostSerial, BiosSerialServicesActOnTheSameDevice)
{
    uint16_t ax = int14init(0, 0xE3);
    EXPECT_EQ(line().c_ospeed, speed_t(9600));
    EXPECT_EQ(ax & 0xFF, 0xB0);        // modem status: CTS, DSR, DCD
    EXPECT_EQ(ax >> 8 & 0x60, 0x60);   // transmitter empty
    int14init(0, 0x43);
    EXPECT_EQ(line().c_ospeed, speed_t(300));

    EXPECT_EQ(int14send(0, 'A') & 0xFF, 'A');
    EXPECT_EQ(modemheard(), "A");
    modemsends("*");
    bool ready = false;
    for (int i = 0; i < 2000 && !ready; ++i) ready = int14stat(0) & 0x0100;
    ASSERT_TRUE(ready);
    EXPECT_EQ(int14recv(0), '*');  // AH: the line status's error bits, none

    // Once the far end is gone the lines are off: the BIOS waits its
    // second for DSR and CTS, then gives up and sends nothing, and takes
    // nothing.
    ::close(master_);
    master_ = -1;
    inportb(0x3F8 + LSR);  // the look at the receiver finds the hang-up
    host::Nanos t0 = host::monotonow();
    EXPECT_EQ(int14send(0, 'B'), 0x8000 | 'B');
    EXPECT_EQ(int14recv(0) & 0x8000, 0x8000);
    double took = double(host::monotonow() - t0) * 1e-9;
    EXPECT_GT(took, 1.9);
    EXPECT_LT(took, 2.5);

    // COM2 is not there: every service times out.
    EXPECT_EQ(int14init(1, 0x83), 0x8000);
    EXPECT_EQ(int14stat(1) & 0x8000, 0x8000);
    EXPECT_EQ(int14send(1, 'A'), 0x8000 | 'A');
}

// The program's serial loops on the host: waiting on a silent line wakes
// about once a tick (not on a fine grid, which costs processor time), yet
// a character ends the wait at once, and characters already there, or
// going out, pass at the speed of the device, not one a tick.
class HostSerialWaits : public HostSerial {
protected:
    void SetUp() override
    {
        HostSerial::SetUp();
        cfg.portadr = 0x3F8;
        cfg.debug = 0;
        outportb(0x3F8 + IER, 0);
        outportb(0x3F8 + MCR, 0x03);
        setspd(1);
    }
    static double seconds(host::Nanos a, host::Nanos b) { return double(b - a) * 1e-9; }
    static std::uint64_t waits() { return host::machine().waits; }
};

constexpr double kTick = 65536.0 / 1193182.0;

TEST_F(HostSerialWaits, SilentLineWakesAboutOnceATick)
{
    char buf[LINEMAX + 1];
    std::uint64_t w0 = waits();
    host::Nanos t0 = host::monotonow();
    EXPECT_EQ(rdbuf(buf, '*', '#', NOTERM, -18), 0);  // 18 tick changes
    double took = seconds(t0, host::monotonow());
    EXPECT_GE(took, 17 * kTick);
    EXPECT_LE(took, 18 * kTick + 0.1);
    EXPECT_LE(waits() - w0, 2u * 18) << "the loop woke more than twice a tick";

    w0 = waits();
    t0 = host::monotonow();
    wait1s();
    took = seconds(t0, host::monotonow());
    EXPECT_GE(took, 17 * kTick - 0.001);
    EXPECT_LE(took, 18 * kTick + 0.1);
    EXPECT_LE(waits() - w0, 2u * 18);

    // krondalb's loop on the BIOS status.
    w0 = waits();
    std::int64_t until = host::machine().tick() + 10;
    while (host::machine().tick() < until) EXPECT_EQ(int14stat(0) & 0x0100, 0);
    EXPECT_LE(waits() - w0, 2u * 10);
}

// The marker comes in the middle of a tick: the read ends then, not at
// the next tick edge some 27 ms later. Another process taking the
// processor can only delay a round, so the best of five counts.
TEST_F(HostSerialWaits, ACharacterEndsTheWaitAtOnce)
{
    const host::TickGrid &grid = host::machine().grid;
    double best = 1;
    for (int round = 0; round < 5; ++round) {
        host::Nanos now = host::monotonow();
        host::Nanos due = grid.edge(grid.tickat(now) + 2) + host::Nanos(kTick / 2 * 1e9);
        host::Nanos sent = 0;
        std::thread modem([&] {
            timespec ts{static_cast<time_t>(due / host::kNsPerSec), static_cast<long>(due % host::kNsPerSec)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
            sent = host::monotonow();
            modemsends("*");
        });
        char buf[LINEMAX + 1];
        int16_t n = rdbuf(buf, '*', '#', NOTERM, -72);
        host::Nanos got = host::monotonow();
        modem.join();
        ASSERT_EQ(n, 1);
        best = std::min(best, seconds(sent, got));
    }
    EXPECT_LT(best, 0.010);
}

// The far end has gone: the transmitter never empties again. A read
// still wakes only at the tick edges, and a write gives up as soon as the
// program's count of polls and ticks allows.
TEST_F(HostSerialWaits, AGoneDeviceCostsNothingAndAWriteGivesUpSoon)
{
    ::close(master_);
    master_ = -1;
    char buf[LINEMAX + 1];
    std::uint64_t w0 = waits();
    EXPECT_EQ(rdbuf(buf, '*', '#', NOTERM, -18), 0);
    EXPECT_LE(waits() - w0, 2u * 18);

    ::testing::internal::CaptureStdout();
    w0 = waits();
    host::Nanos t0 = host::monotonow();
    modwrt("AT\r");
    double took = seconds(t0, host::monotonow());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n Write failed. Modem not ready.");
    EXPECT_LT(took, 0.5);
    EXPECT_LE(waits() - w0, 8u);

    // krondalb's status polls of the same port, and of one not there.
    for (uint16_t port : {0, 1}) {
        w0 = waits();
        int polls = 0;
        for (; polls < 20000 && !(int14stat(port) & 0x2000); ++polls) {
        }
        EXPECT_EQ(polls, 20000) << port;
        EXPECT_LE(waits() - w0, 2u) << port;
    }
}

TEST_F(HostSerialWaits, CharactersThatAreThereOrGoingOutPassWithoutWaitingForTicks)
{
    std::string text(40, 'x');
    host::Nanos t0 = host::monotonow();
    modwrt((text + "\r").c_str());
    EXPECT_LT(seconds(t0, host::monotonow()), kTick / 2);
    EXPECT_EQ(modemheard(), text + "\r");

    modemsends(text + "*");
    char buf[LINEMAX + 1];
    t0 = host::monotonow();
    ASSERT_EQ(rdbuf(buf, '*', '#', NOTERM, -72), 41);
    EXPECT_LT(seconds(t0, host::monotonow()), kTick / 2);
    EXPECT_EQ(std::string(buf), text + "*");

    // The same through the BIOS: status, send, status, ...; receive.
    t0 = host::monotonow();
    for (char c : text) {
        while (!(int14stat(0) & 0x2000)) {
        }
        int14send(0, static_cast<uint8_t>(c));
    }
    EXPECT_LT(seconds(t0, host::monotonow()), kTick / 2);
    EXPECT_EQ(modemheard(), text);
    modemsends(text);
    std::string got;
    t0 = host::monotonow();
    while (got.size() < text.size()) {
        if (int14stat(0) & 0x0100) got += static_cast<char>(int14recv(0) & 0xFF);
        if (seconds(t0, host::monotonow()) > 1) break;
    }
    EXPECT_LT(seconds(t0, host::monotonow()), kTick / 2);
    EXPECT_EQ(got, text);
}

}  // namespace
