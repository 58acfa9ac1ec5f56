// How the PC's serial-port settings map to a Linux terminal's: the UART's
// divisor latch and line control, and the BIOS's INT 14h parameter byte.
#pragma once

#include <cstdint>

namespace host {

// Word length, parity and stop bits as the 8250's line control register
// holds them (bits 0 to 5).
struct Framing {
    int bits = 8;         // 5..8
    bool twostop = false;
    bool parity = false;
    bool odd = false;
    bool stick = false;   // mark or space parity
};

// 115200 / divisor, as the PC's 1.8432 MHz UART clock gives; a divisor of
// 0 counts as 65536, as on the chip.
std::int32_t divisorbaud(std::uint16_t divisor);
Framing lcrframing(std::uint8_t lcr);

// The BIOS's parameter byte: speed in bits 7-5 (110 to 9600), parity in
// bits 4-3, stop bits in bit 2, word length in bits 1-0.
std::int32_t parambaud(std::uint8_t param);
Framing paramframing(std::uint8_t param);

}  // namespace host
