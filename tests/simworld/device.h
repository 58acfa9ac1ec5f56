// The simulated serial device: what the program opens at the path the
// test names, answering as the port of a PC with a pseudo-terminal's
// lack of modem lines would, and no kinder: the settings are those of
// termios (ioctl TCGETS2 and the rest), what the program writes leaves
// one character time at a time at the line's speed (TIOCOUTQ counts what
// has not yet gone), and what the stand-ins send arrives at its
// character's end. Behind it, a call of dorpsim's stand-ins on the
// world's clock, new at each open.
#pragma once

#include <asm/termbits.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "tests/simworld/world.h"
#include "tools/dorpsim_call.h"

namespace simworld {

class Device {
public:
    Device(World &w, const dorp::CallSetup &setup, int number, int flags);
    ~Device();

    ssize_t read(void *buf, std::size_t n);
    ssize_t write(const void *buf, std::size_t n);
    int ioctl(unsigned long request, void *arg);
    short revents(short events) const;  // as poll(2) would find it now
    bool nonblocking() const { return nonblock_; }
    void hangup();  // the far end goes away
    bool exclusive() const { return exclusive_; }

    // The settings at the open and now, for the test's record.
    const termios2 &opened() const { return opened_; }
    const termios2 &settings() const { return t_; }

private:
    std::size_t queued() const;  // written and not yet gone out

    World &w_;
    termios2 t_{}, opened_{};
    bool nonblock_;
    bool exclusive_ = false;
    bool gone_ = false;
    std::deque<std::uint8_t> rx_;
    mutable std::deque<Nanos> txdone_;  // when each byte written is out
    Track track_;
    std::unique_ptr<dorp::Session> call_;
};

}  // namespace simworld
