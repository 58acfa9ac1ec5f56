#include "platform/host/serialdev.h"

#include "platform/host/privilege.h"
#include "platform/host/timebase.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace host {

namespace {

// How long poll(2)'s word that nothing came is taken for the receiver's:
// a poll loop asks the device once per wait, not at each status read.
constexpr Nanos kFresh = 100000;

// Separate bits, so that noted_ can hold the kinds already reported in one word.
enum : unsigned { kNoteOpen = 1, kNoteSpeed = 2, kNoteWrite = 4, kNoteLines = 8, kNoteRead = 16, kNoteLock = 32 };

// The slave side of a pseudo-terminal (Unix 98 or BSD).
bool pseudoterminal(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    unsigned maj = major(st.st_rdev);
    return (maj >= 136 && maj <= 143) || maj == 3;
}

tcflag_t csize(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

}  // namespace

SerialDevice::SerialDevice(std::string name, std::string path) : name_(std::move(name)), path_(std::move(path)) {}

SerialDevice::~SerialDevice()
{
    if (fd_ < 0) return;
    // The hang-up on close as found too: the call's hang-up is done.
    if (::ioctl(fd_, TCSETS2, found_) != 0) note(kNoteSpeed, "cannot put the line settings back", errno);
    // A pseudo-terminal keeps the flag after the last close: the next
    // user's open would fail.
    if (!foundexclusive_ && ::ioctl(fd_, TIOCNXCL) != 0) note(kNoteLock, "cannot end the exclusive use", errno);
    delete found_;
    ::close(fd_);
}

void SerialDevice::note(unsigned kind, const char *what, int err)
{
    // One message per kind: a status loop would otherwise repeat the same failure at each turn.
    if (noted_ & kind) return;
    noted_ |= kind;
    std::fprintf(stderr, "%s: %s (%s): %s: %s\n", program_invocation_short_name, name_.c_str(), path_.c_str(), what,
                 std::strerror(err));
}

bool SerialDevice::open()
{
    if (tried_) return fd_ >= 0;
    tried_ = true;
    // Another program's call on the port is not spoiled: its lock stops
    // this one, and this one's lock and TIOCEXCL stop later ones.
    pid_t owner = lock_.take(path_);
    if (owner > 0) {
        std::fprintf(stderr, "%s: %s (%s): in use by process %d\n", program_invocation_short_name, name_.c_str(),
                     path_.c_str(), static_cast<int>(owner));
        return false;
    }
    if (owner < 0) note(kNoteLock, "cannot make its lock file", errno);
    struct Unlock {
        UucpLock &lock;
        bool keep = false;
        ~Unlock()
        {
            if (!keep) lock.release();  // the port did not open
        }
    } unlock{lock_};
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        note(kNoteOpen, "cannot open", errno);
        return false;
    }
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        note(kNoteOpen, "not a serial device", errno);
        ::close(fd);
        return false;
    }
    if (privileged() && pseudoterminal(fd)) {
        // Anyone can put a fake service behind one.
        note(kNoteOpen, "a pseudo-terminal is no modem in a privileged run", EPERM);
        ::close(fd);
        return false;
    }
    int excl = 0;
    foundexclusive_ = ::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl;
    ::ioctl(fd, TIOCEXCL);
    found_ = new termios2(t);
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // The hang-up on close stays on while the port is open: whatever ends
    // the process, the kernel's last close drops DTR.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &t) != 0) {
        note(kNoteOpen, "cannot set raw mode", errno);
        delete found_;
        found_ = nullptr;
        if (!foundexclusive_) ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    ::ioctl(fd, TCFLSH, TCIFLUSH);  // what came before the program ran is not for it
    int bits = 0;
    modemlines_ = ::ioctl(fd, TIOCMGET, &bits) == 0;
    control_ = static_cast<std::uint8_t>(((bits & TIOCM_DTR) ? 0x01 : 0) | ((bits & TIOCM_RTS) ? 0x02 : 0));
    fd_ = fd;
    lastlines_ = lines();
    unlock.keep = true;
    return true;
}

bool SerialDevice::ready()
{
    if (held_) return true;
    if (fd_ < 0 || gone_) return false;
    // Within 100 microseconds of an empty poll the answer is no without a system call; -1 means no
    // such poll yet.
    if (lookedempty_ >= 0 && monotonow() - lookedempty_ < kFresh) return false;
    std::uint8_t b;
    ssize_t n = ::read(fd_, &b, 1);
    if (n == 1) {
        // Stamped when the byte is read, not when the program takes it, so a late take() does not
        // shift the time.
        rxat_ = realnow();
        rbr_ = b;
        held_ = true;
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The far end of a pseudo-terminal went away, or the device did.
        if (n < 0 && errno != EIO) note(kNoteRead, "read failed", errno);
        gone_ = true;
    }
    return held_;
}

std::uint8_t SerialDevice::take()
{
    // With nothing held, the time and rbr_ keep their old values and the last character is
    // returned again.
    if (ready()) takenat_ = rxat_;
    held_ = false;
    moved_ = true;
    return rbr_;
}

bool SerialDevice::moved()
{
    bool m = moved_;
    moved_ = false;
    return m;
}

void SerialDevice::polled(short revents)
{
    // POLLIN is tested before POLLHUP because both can be set at once: bytes sent before a hang-up
    // are still read.
    if (revents & POLLIN) {
        ready();
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        gone_ = true;
    } else {
        lookedempty_ = monotonow();
    }
}

bool SerialDevice::txempty()
{
    if (fd_ < 0 || txdead_) return false;
    // The waiting byte has no other way out: each status check tries it once more.
    if (txpending_) {
        transmit(txbyte_);
        if (txpending_) return false;
    }
    if (txbusy_) {
        int queued = 0;
        // A device that cannot tell its queue length counts as drained, so the program is not left
        // waiting.
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) txbusy_ = false;
    }
    return !txbusy_;
}

void SerialDevice::send(std::uint8_t ch)
{
    moved_ = true;
    transmit(ch);
}

void SerialDevice::transmit(std::uint8_t ch)
{
    if (fd_ < 0 || txdead_) return;
    // Cleared first, and set again only if the device still has no room. There is one slot, so a
    // new byte takes the place of a waiting one.
    txpending_ = false;
    ssize_t n = ::write(fd_, &ch, 1);
    if (n == 1) {
        txbusy_ = true;
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        txbyte_ = ch;  // the device's buffer is full: the holding register stays full
        txpending_ = true;
        return;
    }
    // A transmitter that cannot send never reports empty again: the
    // program's write gives up with its own message.
    if (n < 0 && errno != EIO) note(kNoteWrite, "write failed", errno);
    txdead_ = true;
}

void SerialDevice::setline(std::int32_t baud, const Framing &f)
{
    if (fd_ < 0) return;
    termios2 t{};
    if (::ioctl(fd_, TCGETS2, &t) != 0) {
        note(kNoteSpeed, "cannot read the line settings", errno);
        return;
    }
    // Both the output and the input speed fields are cleared, since old bits would mix with
    // BOTHER.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    // BOTHER takes the speed as a plain number from c_ispeed and c_ospeed, so rates without a B
    // constant work too.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | csize(f.bits);
    if (f.twostop) t.c_cflag |= CSTOPB;
    if (f.parity) t.c_cflag |= PARENB;
    if (f.parity && f.odd) t.c_cflag |= PARODD;
    // With CMSPAR the parity bit is constant: 1 when PARODD is set, 0 when it is not.
    if (f.parity && f.stick) t.c_cflag |= CMSPAR;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baud);
    baud_ = baud;
    if (::ioctl(fd_, TCSETS2, &t) != 0) note(kNoteSpeed, "cannot set the line speed", errno);
}

void SerialDevice::setcontrol(bool dtr, bool rts)
{
    if (fd_ < 0) return;
    // Recorded even when there are no lines to drive, so that control() gives back what was set.
    control_ = static_cast<std::uint8_t>((dtr ? 0x01 : 0) | (rts ? 0x02 : 0));
    if (!modemlines_) return;  // a pseudo-terminal has no lines to drive
    // Bits are set and cleared by separate calls that leave other lines alone. DTR on with RTS off
    // gives on = TIOCM_DTR and off = TIOCM_RTS; an empty mask skips its call.
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
    bool ok = (!on || ::ioctl(fd_, TIOCMBIS, &on) == 0) && (!off || ::ioctl(fd_, TIOCMBIC, &off) == 0);
    if (!ok) note(kNoteLines, "cannot set DTR and RTS", errno);
}

std::uint8_t SerialDevice::lines()
{
    if (fd_ < 0) return 0;
    if (!modemlines_) return gone_ ? 0 : kCts | kDsr | kDcd;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
        note(kNoteLines, "cannot read the modem lines", errno);
        return 0;
    }
    return static_cast<std::uint8_t>(((bits & TIOCM_CTS) ? kCts : 0) | ((bits & TIOCM_DSR) ? kDsr : 0) |
                                     ((bits & TIOCM_RI) ? kRi : 0) | ((bits & TIOCM_CD) ? kDcd : 0));
}

std::uint8_t SerialDevice::modemstatus()
{
    std::uint8_t now = lines();
    std::uint8_t changed = now ^ lastlines_;
    // If only DSR was on and CTS comes on, lines go from 0x20 to 0x30, the change is 0x10 and the
    // result 0x31. Ring counts only when it ends.
    std::uint8_t delta = static_cast<std::uint8_t>(((changed & kCts) ? kDcts : 0) | ((changed & kDsr) ? kDdsr : 0) |
                                                   ((changed & kDcd) ? kDdcd : 0) |
                                                   ((lastlines_ & kRi) && !(now & kRi) ? kTeri : 0));
    // Each call uses up the changes, so a second one right after shows none.
    lastlines_ = now;
    return now | delta;
}

}  // namespace host
