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
// The wait, in slices of a tick, of a status poll that showed line status
// `lsr` again. A transmitter that is not empty looks again soon: it
// empties within a character time, and a write loop gives up after a
// count of polls, not of ticks. Otherwise only a received character or a
// tick edge can change what the program does next.
std::int64_t pollslices(std::uint8_t lsr);

class Uart {
public:
    // idle: the wait of a status read that found nothing new, in slices
    // of a tick.
    Uart(SerialDevice &dev, std::function<void(std::int64_t)> idle) : dev_(dev), idle_(std::move(idle)) {}

    std::uint8_t read(int reg);
    void write(int reg, std::uint8_t value);

private:
    void applyline();

    SerialDevice &dev_;
    std::function<void(std::int64_t)> idle_;
    std::uint8_t dll_ = 12, dlm_ = 0, ier_ = 0, lcr_ = 0x03, mcr_ = 0, scr_ = 0;
    int lastlsr_ = -1;
    bool linedue_ = true;  // divisor or framing not yet given to the device
};

}  // namespace host
