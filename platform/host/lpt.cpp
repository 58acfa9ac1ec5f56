/*
 * Passes register 0 on to the parallel-port driver; other registers read FFh and ignore writes.
 * The port is opened and claimed at first use, and a failed attempt is not repeated.
 */
#include "platform/host/lpt.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host {

Lpt::~Lpt()
{
    if (fd_ >= 0) {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }
}

bool Lpt::open()
{
    if (tried_) return fd_ >= 0;
    tried_ = true;
    int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    int forward = 0;
    if (::ioctl(fd, PPCLAIM) != 0) {
        ::close(fd);
        return false;
    }
    ::ioctl(fd, PPDATADIR, &forward);
    // Set only after the claim succeeded, so the destructor never releases an unclaimed port.
    fd_ = fd;
    return true;
}

std::uint8_t Lpt::read(int reg)
{
    unsigned char v = 0xFF;  // a register that does not answer floats high
    if (reg == 0 && open() && ::ioctl(fd_, PPRDATA, &v) != 0) v = 0xFF;
    return v;
}

void Lpt::write(int reg, std::uint8_t value)
{
    unsigned char v = value;
    if (reg == 0 && open()) ::ioctl(fd_, PPWDATA, &v);
}

}  // namespace host
