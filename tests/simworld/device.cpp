#include "tests/simworld/device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace simworld {

namespace {

// The buffers of the kernel's serial driver, and the transmitter's FIFO
// of a 16550 and its shift register, which the driver fills at once and
// does not count in what it has still to send.
constexpr std::size_t kRxBuffer = 4095, kTxBuffer = 4096, kFifo = 17;

std::int32_t baudof(const termios2 &t)
{
    speed_t code = t.c_cflag & CBAUD;
    if (code == BOTHER) return static_cast<std::int32_t>(t.c_ospeed);
    static const std::pair<speed_t, std::int32_t> codes[] = {
        {B50, 50},     {B75, 75},     {B110, 110},   {B134, 134},     {B150, 150},     {B200, 200},
        {B300, 300},   {B600, 600},   {B1200, 1200}, {B1800, 1800},   {B2400, 2400},   {B4800, 4800},
        {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const auto &[c, b] : codes)
        if (c == code) return b;
    return 0;
}

// A serial port as the kernel leaves it at boot: 9600 bit/s, 8 bits,
// the line discipline cooked, a hang-up at the last close, modem control on.
termios2 boot()
{
    termios2 t{};
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = B9600 | CS8 | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    const unsigned char cc[] = {3, 28, 127, 21, 4, 0, 1, 0, 17, 19, 26, 0, 18, 15, 23, 22};
    std::memcpy(t.c_cc, cc, sizeof cc);
    t.c_ispeed = t.c_ospeed = 9600;
    return t;
}

}  // namespace

Device::Device(World &w, const dorp::CallSetup &setup, int number, int flags)
    : w_(w), t_(boot()), opened_(t_), nonblock_(flags & O_NONBLOCK), track_(w, number)
{
    call_ = std::make_unique<dorp::Session>(setup, track_, w.utcat(0), [this](std::uint8_t b) {
        if (rx_.size() < kRxBuffer) rx_.push_back(b);  // a program that does not read loses the rest
    }, number);
    call_->follow(baudof(t_));
}

Device::~Device()
{
    call_.reset();  // before its events go with the track
}

std::size_t Device::queued() const
{
    while (!txdone_.empty() && txdone_.front() <= w_.now()) txdone_.pop_front();
    return txdone_.size();
}

void Device::hangup()
{
    gone_ = true;
    call_.reset();
    track_.clear();
    txdone_.clear();
}

short Device::revents(short events) const
{
    if (gone_) return static_cast<short>(POLLHUP | POLLERR | (events & POLLIN));
    short r = 0;
    if ((events & POLLIN) && !rx_.empty()) r |= POLLIN;
    if ((events & POLLOUT) && queued() < kTxBuffer + kFifo) r |= POLLOUT;
    return r;
}

ssize_t Device::read(void *buf, std::size_t n)
{
    if (n == 0) return 0;
    if (rx_.empty() && !gone_) {
        if (nonblock_) {
            errno = EAGAIN;
            return -1;
        }
        bool sig = false;
        w_.waituntil(-1, [this] { return !rx_.empty() || gone_; }, &sig);
        if (sig) {
            errno = EINTR;
            return -1;
        }
    }
    if (rx_.empty()) return 0;  // the far end went: end of file, as a pseudo-terminal gives
    std::size_t k = 0;
    auto *out = static_cast<std::uint8_t *>(buf);
    while (k < n && !rx_.empty()) {
        out[k++] = rx_.front();
        rx_.pop_front();
    }
    return static_cast<ssize_t>(k);
}

ssize_t Device::write(const void *buf, std::size_t n)
{
    if (gone_) {
        errno = EIO;
        return -1;
    }
    if (queued() >= kTxBuffer + kFifo) {
        if (nonblock_) {
            errno = EAGAIN;
            return -1;
        }
        bool sig = false;
        w_.waituntil(-1, [this] { return gone_ || queued() < kTxBuffer + kFifo; }, &sig);
        if (sig) {
            errno = EINTR;
            return -1;
        }
        if (gone_) {
            errno = EIO;
            return -1;
        }
    }
    std::size_t k = 0;
    const auto *in = static_cast<const std::uint8_t *>(buf);
    for (; k < n && queued() < kTxBuffer + kFifo; ++k) {
        call_->fromprogram(in + k, 1);
        txdone_.push_back(call_->port().idleat());
    }
    return static_cast<ssize_t>(k);
}

int Device::ioctl(unsigned long request, void *arg)
{
    auto setto = [this](const termios2 &t, bool flush) {
        t_ = t;
        if (flush) rx_.clear();
        if (call_) call_->follow(baudof(t_));
        return 0;
    };
    // The legacy record: termios2 without the two speeds.
    auto legacy = [](const termios2 &t) {
        termios o{};
        std::memcpy(&o, &t, sizeof o);
        return o;
    };
    switch (request) {
    case TCGETS2: *static_cast<termios2 *>(arg) = t_; return 0;
    case TCSETS2:
    case TCSETSW2: return setto(*static_cast<const termios2 *>(arg), false);
    case TCSETSF2: return setto(*static_cast<const termios2 *>(arg), true);
    case TCGETS: *static_cast<termios *>(arg) = legacy(t_); return 0;
    case TCSETS:
    case TCSETSW:
    case TCSETSF: {
        termios2 t = t_;
        std::memcpy(&t, arg, sizeof(termios));
        if ((t.c_cflag & CBAUD) != BOTHER) t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baudof(t));
        return setto(t, request == TCSETSF);
    }
    case TCFLSH: {
        int which = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
        if (which == TCIFLUSH || which == TCIOFLUSH) rx_.clear();
        return 0;
    }
    case TCSBRK:
        // tcdrain: until the last byte is out.
        w_.waituntil(txdone_.empty() ? w_.now() : txdone_.back(), [this] { return queued() == 0; }, nullptr);
        return 0;
    case TIOCEXCL: exclusive_ = true; return 0;
    case TIOCNXCL: exclusive_ = false; return 0;
    case TIOCOUTQ: {
        std::size_t q = gone_ ? 0 : queued();
        *static_cast<int *>(arg) = static_cast<int>(q > kFifo ? q - kFifo : 0);
        return 0;
    }
    case FIONREAD: *static_cast<int *>(arg) = static_cast<int>(rx_.size()); return 0;
    default:
        // No modem lines (TIOCMGET and the rest), as on a pseudo-terminal.
        errno = ENOTTY;
        return -1;
    }
}

}  // namespace simworld
