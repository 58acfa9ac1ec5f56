// The BIOS serial services, INT 14h, on the UART model: what the BIOS does
// with the registers, including its waits with a time-out.
#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

constexpr std::uint16_t kTimeout = 0x80;  // AH bit 7
// Divisors by bits 7-5 of the parameter byte: 110, 150, 300, ... 9600 baud.
constexpr std::uint16_t kDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};

std::uint16_t status(Uart &u)
{
    std::uint8_t lsr = u.read(kLsr);
    std::uint8_t msr = u.read(kMsr);
    return static_cast<std::uint16_t>(lsr << 8 | msr);
}

// Polls the line status until `bits` show, as the BIOS loop does; the
// last status read, with bit 7 set when the time ran out.
std::uint8_t waitfor(Core &c, Uart &u, std::uint8_t bits)
{
    Nanos until = c.now + c.setup.int14timeout;
    for (;;) {
        std::uint8_t lsr = u.read(kLsr);
        if (lsr & bits) return lsr;
        if (c.now >= until) return lsr | kTimeout;
        c.spend(c.setup.portcost);
    }
}

}  // namespace

}  // namespace vpc

using vpc::Core;
using vpc::current;

uint16_t int14init(uint16_t port, uint8_t param)
{
    Core &c = current();
    c.spend(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    if (!u) return vpc::kTimeout << 8;
    std::uint16_t d = vpc::kDivisors[param >> 5];
    u->write(vpc::kLcr, vpc::kDlab);
    u->write(vpc::kRbr, static_cast<std::uint8_t>(d & 0xFF));
    u->write(vpc::kIer, static_cast<std::uint8_t>(d >> 8));
    u->write(vpc::kLcr, param & 0x1F);
    u->write(vpc::kIer, 0);
    return vpc::status(*u);
}

uint16_t int14send(uint16_t port, uint8_t ch)
{
    Core &c = current();
    c.spend(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    if (!u) return static_cast<uint16_t>(vpc::kTimeout << 8 | ch);
    u->write(vpc::kMcr, u->read(vpc::kMcr) | vpc::kDtr | vpc::kRts);
    std::uint8_t lsr = vpc::waitfor(c, *u, vpc::kThre);
    if (!(lsr & vpc::kTimeout)) u->write(vpc::kRbr, ch);
    return static_cast<uint16_t>(lsr << 8 | ch);
}

uint16_t int14recv(uint16_t port)
{
    Core &c = current();
    c.spend(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    if (!u) return vpc::kTimeout << 8;
    u->write(vpc::kMcr, u->read(vpc::kMcr) | vpc::kDtr);
    std::uint8_t lsr = vpc::waitfor(c, *u, vpc::kDr);
    if (lsr & vpc::kTimeout) return static_cast<uint16_t>((lsr & 0x9E) << 8);
    std::uint8_t ch = u->read(vpc::kRbr);
    return static_cast<uint16_t>((lsr & 0x1E) << 8 | ch);
}

uint16_t int14stat(uint16_t port)
{
    Core &c = current();
    c.spend(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    return static_cast<uint16_t>(c.polled(Core::PollInt14, port, u ? vpc::status(*u) : vpc::kTimeout << 8));
}
