// What the PC's hardware fixes, the same for every machine that models it:
// the 8250 UART's registers, the base addresses the BIOS finds, the timer.
#pragma once

#include <cstdint>

namespace pc {

// 8250 register offsets from a port's base address; with kDlab set in the
// line control register, offsets 0 and 1 are the divisor latch.
enum : int { kRbr = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };
// Line status bits.
enum : std::uint8_t { kDr = 0x01, kOe = 0x02, kThre = 0x20, kTemt = 0x40 };
// Modem status bits: clear to send, data set ready, ring, carrier detect.
enum : std::uint8_t { kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80 };
// Line control: the divisor latch access bit.
enum : std::uint8_t { kDlab = 0x80 };

// COM1 to COM4 and LPT1.
constexpr std::uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::uint16_t kLptBase = 0x378;

// The IBM BIOS's INT 14h gives up waiting for the modem's lines or the
// UART after about a second, in nanoseconds.
constexpr std::int64_t kInt14Wait = 1000000000;

// The timer: 1193182 Hz divided by 65536, about 18.2 ticks a second; the
// BIOS counts a day as 0x1800B0 of them.
constexpr std::int64_t kPitHz = 1193182;
constexpr std::int64_t kPitDiv = 65536;
constexpr std::uint32_t kTicksPerDay = 0x1800B0;

}  // namespace pc
