// What the serial tests share: a scripted far end of a COM line, the
// length of a BIOS tick, and a look at a UART's registers through the ports.
#pragma once

#include <cstdint>
#include <string>

#include "peer/line.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace serialtest {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

// One BIOS tick: 65536 periods of the 1193182 Hz timer clock.
constexpr double kTick = 65536.0 * 1e9 / 1193182.0;

// The far end of COMn, sending bytes when told and keeping what it hears.
struct Script {
    vpc::Machine &m;
    peer::End &end;
    std::string got;

    explicit Script(vpc::Machine &machine, int com = 0) : m(machine), end(machine.line(com))
    {
        end.onbyte = [this](std::uint8_t b) { got += static_cast<char>(b); };
    }
    void lines(std::uint8_t l) { end.setlines(l); }
    // Queues bytes at `when`; they follow each other one character time apart.
    void sendat(Nanos when, const std::string &bytes)
    {
        m.at(when, [this, bytes] {
            for (char c : bytes) end.send(static_cast<std::uint8_t>(c));
        });
    }
    void linesat(Nanos when, std::uint8_t l)
    {
        m.at(when, [this, l] { end.setlines(l); });
    }
};

constexpr std::uint8_t kModemUp = peer::kCts | peer::kDsr | peer::kDcd;

struct UartRegs {
    std::uint8_t ier, lcr, mcr;
    std::uint16_t divisor;
};

// Reads back what the program left in a UART, as any program could.
inline UartRegs uartregs(std::uint16_t base)
{
    UartRegs r{};
    r.ier = inportb(base + 1);
    r.lcr = inportb(base + 3);
    r.mcr = inportb(base + 4);
    outportb(base + 3, r.lcr | 0x80);
    r.divisor = static_cast<std::uint16_t>(inportb(base) | inportb(base + 1) << 8);
    outportb(base + 3, r.lcr);
    return r;
}

// Polls the BIOS tick count until it changes: the program is then just
// past a tick edge.
inline void toedge()
{
    std::uint32_t t = biosticks(nullptr);
    while (biosticks(nullptr) == t) {
    }
}

// Lets the program idle (polling the tick count) until virtual time `when`.
inline void until(const vpc::Machine &m, Nanos when)
{
    while (m.now() < when) biosticks(nullptr);
}

}  // namespace serialtest
