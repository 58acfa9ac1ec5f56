// The registers of an 8250 UART at a COM port's base address, acting on
// the host's serial device behind it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/host/serialdev.h"

namespace host {

// The line status an 8250 shows for the device: data ready, transmitter
// empty. Reading it may fetch a character.
std::uint8_t linestatus(SerialDevice &dev);

// What a poll loop's status reads of one port have seen: the value read
// last, and the count of tick reads then, to tell a loop that polls the
// status alone (a write waiting for the transmitter) from one that also
// watches the ticks (a read with a time-out).
struct StatusPoll {
    int last = -1;
    std::uint64_t tickreads = 0;
};
// One status read of a poll loop: `read` gives the status. Machine::poll.
using StatusRead = std::function<int(StatusPoll &, const std::function<int()> &)>;

class Uart {
public:
    // poll: the machine's status read of a poll loop.
    Uart(SerialDevice &dev, StatusRead poll) : dev_(dev), poll_(std::move(poll)) {}

    std::uint8_t read(int reg);
    void write(int reg, std::uint8_t value);

private:
    void applyline();

    SerialDevice &dev_;
    StatusRead poll_;
    StatusPoll lsrpoll_;
    std::uint8_t dll_ = 12, dlm_ = 0, ier_ = 0, lcr_ = 0x03, mcr_ = 0, scr_ = 0;
    bool linedue_ = true;  // divisor or framing not yet given to the device
};

}  // namespace host
