#include "tests/simworld/device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <string>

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

// The stand-ins' status lines as TIOCMGET gives them.
int farbits(std::uint8_t lines)
{
    return ((lines & peer::kDcd) ? TIOCM_CD : 0) | ((lines & peer::kDsr) ? TIOCM_DSR : 0) |
           ((lines & peer::kCts) ? TIOCM_CTS : 0) | ((lines & peer::kRi) ? TIOCM_RI : 0);
}

// A character that ends a line of canonical input (a line ended by the
// end-of-file character has it dropped).
bool lineend(const termios2 &t, std::uint8_t b)
{
    return b == '\n' || (t.c_cc[VEOL] && b == t.c_cc[VEOL]) || (t.c_cc[VEOL2] && b == t.c_cc[VEOL2]);
}

}  // namespace

Device::Device(World &w, const dorp::CallSetup &setup, int number, int flags)
    : w_(w), t_(boot()), nonblock_(flags & O_NONBLOCK), control_(TIOCM_DTR | TIOCM_RTS), track_(w, number)
{
    call_ = std::make_unique<dorp::Session>(setup, track_, w.utcat(0), [this](std::uint8_t b) { arrived(b); }, number);
    call_->follow(baudof(t_));
    setcontrol(control_);  // the open raises DTR and RTS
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

void Device::lastclose()
{
    if (t_.c_cflag & HUPCL) setcontrol(0);
}

int Device::modemlines() const { return control_ | (call_ && !gone_ ? farbits(call_->port().farlines()) : 0); }

void Device::setcontrol(int bits)
{
    control_ = bits & (TIOCM_DTR | TIOCM_RTS);
    if (call_)
        call_->port().setlines(static_cast<std::uint8_t>(((control_ & TIOCM_DTR) ? peer::kDtrOut : 0) |
                                                        ((control_ & TIOCM_RTS) ? peer::kRtsOut : 0)));
}

// As the kernel's line discipline takes a character at its arrival.
void Device::arrived(std::uint8_t b)
{
    const tcflag_t i = t_.c_iflag, l = t_.c_lflag;
    if (i & ISTRIP) b &= 0x7F;
    if (b == '\r') {
        if (i & IGNCR) return;
        if (i & ICRNL) b = '\n';
    } else if (b == '\n' && (i & INLCR)) {
        b = '\r';
    }
    if (!(l & ICANON)) {
        if (in_.size() < kRxBuffer) in_.push_back(b);  // a program that does not read loses the rest
        readable_ = in_.size();
        if (l & ECHO) output(b);
        return;
    }
    const cc_t *cc = t_.c_cc;
    auto is = [b, cc](int which) { return cc[which] != 0 && b == cc[which]; };  // 0: the character is off
    if (is(VERASE) || is(VKILL)) {
        bool kill = is(VKILL);
        while (in_.size() > readable_) {
            in_.pop_back();
            if ((l & ECHO) && (l & ECHOE)) {
                output('\b');
                output(' ');
                output('\b');
            }
            if (!kill) break;
        }
        return;
    }
    if (is(VEOF)) {
        readable_ = in_.size();
        return;
    }
    if (in_.size() < kRxBuffer) in_.push_back(b);
    if (lineend(t_, b)) readable_ = in_.size();
    if ((l & ECHO) || (b == '\n' && (l & ECHONL))) output(b);
}

// As the kernel's output processing sends a character.
void Device::output(std::uint8_t b)
{
    if (gone_ || !call_) return;
    const tcflag_t o = t_.c_oflag;
    auto put = [this](std::uint8_t c) {
        call_->fromprogram(&c, 1);
        txdone_.push_back(call_->port().idleat());
    };
    if (o & OPOST) {
        if (b == '\n' && (o & ONLCR)) {
            put('\r');
        } else if (b == '\r' && (o & OCRNL)) {
            b = '\n';
        } else if (b == '\r' && (o & ONOCR)) {
            return;  // a column count the world does not keep: taken as at the margin
        }
        if (o & OLCUC) b = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    put(b);
}

short Device::revents(short events) const
{
    if (gone_) return static_cast<short>(POLLHUP | POLLERR | (events & POLLIN));
    short r = 0;
    if ((events & POLLIN) && readable_ > 0) r |= POLLIN;
    if ((events & POLLOUT) && queued() < kTxBuffer + kFifo) r |= POLLOUT;
    return r;
}

ssize_t Device::read(void *buf, std::size_t n)
{
    if (n == 0) return 0;
    if (readable_ == 0 && !gone_) {
        if (nonblock_) {
            errno = EAGAIN;
            return -1;
        }
        bool sig = false;
        w_.waituntil(-1, [this] { return readable_ > 0 || gone_; }, &sig);
        if (sig) {
            errno = EINTR;
            return -1;
        }
    }
    if (readable_ == 0) return 0;  // the far end went: end of file, as a pseudo-terminal gives
    // Canonical input gives one line at a time.
    bool canon = t_.c_lflag & ICANON;
    std::size_t k = 0;
    auto *out = static_cast<std::uint8_t *>(buf);
    while (k < n && readable_ > 0) {
        std::uint8_t b = in_.front();
        in_.pop_front();
        --readable_;
        out[k++] = b;
        if (canon && lineend(t_, b)) break;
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
    for (; k < n && queued() < kTxBuffer + kFifo; ++k) output(in[k]);
    return static_cast<ssize_t>(k);
}

void Device::setto(const termios2 &t, bool flush)
{
    bool wascanon = t_.c_lflag & ICANON;
    t_ = t;
    if (flush) in_.clear();
    // What waited for its line's end is readable once input is raw.
    if (flush || (wascanon && !(t_.c_lflag & ICANON))) readable_ = in_.size();
    if (call_) call_->follow(baudof(t_));
    w_.noteset(t_);
}

int Device::ioctl(unsigned long request, void *arg)
{
    // The legacy record: termios2 without the two speeds.
    auto legacy = [](const termios2 &t) {
        termios o{};
        std::memcpy(&o, &t, sizeof o);
        return o;
    };
    switch (request) {
    case TCGETS2: *static_cast<termios2 *>(arg) = t_; return 0;
    case TCSETS2:
    case TCSETSW2: setto(*static_cast<const termios2 *>(arg), false); return 0;
    case TCSETSF2: setto(*static_cast<const termios2 *>(arg), true); return 0;
    case TCGETS: *static_cast<termios *>(arg) = legacy(t_); return 0;
    case TCSETS:
    case TCSETSW:
    case TCSETSF: {
        termios2 t = t_;
        std::memcpy(&t, arg, sizeof(termios));
        if ((t.c_cflag & CBAUD) != BOTHER) t.c_ispeed = t.c_ospeed = static_cast<speed_t>(baudof(t));
        setto(t, request == TCSETSF);
        return 0;
    }
    case TCFLSH: {
        int which = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
        if (which == TCIFLUSH || which == TCIOFLUSH) {
            in_.clear();
            readable_ = 0;
        }
        return 0;
    }
    case TCSBRK:
        // tcdrain: until the last byte is out.
        w_.waituntil(txdone_.empty() ? w_.now() : txdone_.back(), [this] { return queued() == 0; }, nullptr);
        return 0;
    case TIOCEXCL: w_.setexclusive(true); return 0;
    case TIOCNXCL: w_.setexclusive(false); return 0;
    case TIOCGEXCL: *static_cast<int *>(arg) = w_.exclusive(); return 0;
    case TIOCOUTQ: {
        std::size_t q = gone_ ? 0 : queued();
        *static_cast<int *>(arg) = static_cast<int>(q > kFifo ? q - kFifo : 0);
        return 0;
    }
    case FIONREAD: *static_cast<int *>(arg) = static_cast<int>(readable_); return 0;
    case TIOCMGET: *static_cast<int *>(arg) = modemlines(); return 0;
    case TIOCMBIS: setcontrol(control_ | *static_cast<const int *>(arg)); return 0;
    case TIOCMBIC: setcontrol(control_ & ~*static_cast<const int *>(arg)); return 0;
    case TIOCMSET: setcontrol(*static_cast<const int *>(arg)); return 0;
    default: {
        char what[64];
        std::snprintf(what, sizeof what, "ioctl 0x%lX on the serial device", request);
        unmodelled(what);
    }
    }
}

}  // namespace simworld
