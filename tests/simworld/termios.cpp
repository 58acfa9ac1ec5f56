// tcgetattr and its family on the simulated device. The C library's own
// make the ioctl system call without the ioctl function the world
// answers, and its termios record is not the kernel's: these turn one
// into the other, as the library does, and go through that function.
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

#include "tests/simworld/shim.h"

namespace {

// The kernel's termios record, which TCGETS and TCSETS carry.
struct Kernel {
    tcflag_t iflag, oflag, cflag, lflag;
    cc_t line;
    cc_t cc[19];
};

// The device's answer, or else the C library's own function's.
template <class... A>
int either(int fd, unsigned long request, void *arg, const char *name, A... args)
{
    int r = 0;
    if (simworld::deviceioctl(fd, request, arg, r)) return r;
    auto real = reinterpret_cast<int (*)(int, A...)>(simworld::nextdefinition(name));
    return real(fd, args...);
}

}  // namespace

extern "C" {

int tcgetattr(int fd, struct termios *t)
{
    Kernel k{};
    int r = 0;
    if (!simworld::deviceioctl(fd, TCGETS, &k, r))
        return reinterpret_cast<int (*)(int, struct termios *)>(simworld::nextdefinition("tcgetattr"))(fd, t);
    if (r != 0) return r;
    std::memset(t, 0, sizeof *t);
    t->c_iflag = k.iflag;
    t->c_oflag = k.oflag;
    t->c_cflag = k.cflag;
    t->c_lflag = k.lflag;
    t->c_line = k.line;
    std::memcpy(t->c_cc, k.cc, sizeof k.cc);
    t->c_ispeed = t->c_ospeed = k.cflag & CBAUD;
    return 0;
}

int tcsetattr(int fd, int act, const struct termios *t)
{
    unsigned long request = act == TCSANOW ? TCSETS : act == TCSADRAIN ? TCSETSW : act == TCSAFLUSH ? TCSETSF : 0;
    if (!request) {
        errno = EINVAL;
        return -1;
    }
    Kernel k{t->c_iflag, t->c_oflag, t->c_cflag, t->c_lflag, t->c_line, {}};
    std::memcpy(k.cc, t->c_cc, sizeof k.cc);
    return either(fd, request, &k, "tcsetattr", act, t);
}

int tcflush(int fd, int queue)
{
    return either(fd, TCFLSH, reinterpret_cast<void *>(static_cast<long>(queue)), "tcflush", queue);
}

int tcdrain(int fd) { return either(fd, TCSBRK, reinterpret_cast<void *>(1L), "tcdrain"); }

}  // extern "C"
