// The BIOS serial services, INT 14h, on the UART model: what the IBM BIOS
// does with the registers. For a port whose BIOS data area word is 0 it
// does nothing and returns AX as it was given. Sending raises DTR and RTS and waits for DSR and
// CTS, then for the holding register; receiving drops RTS (DTR alone) and
// waits for DSR, then for a character. Each wait has the BIOS's time-out,
// after which AH is the last status read with bit 7 set, and nothing is
// sent or taken.
#include <algorithm>

#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

constexpr std::uint8_t kTimeout = 0x80;  // AH bit 7
// Divisors by bits 7-5 of the parameter byte: 110, 150, 300, ... 9600 baud.
constexpr std::uint16_t kDivisors[8] = {1047, 768, 384, 192, 96, 48, 24, 12};
// What the BIOS writes to the modem control register to send and to receive.
constexpr std::uint8_t kMcrSend = kDtr | kRts, kMcrRecv = kDtr;

std::uint16_t status(Uart &u)
{
    std::uint8_t lsr = u.read(kLsr);
    std::uint8_t msr = u.read(kMsr);
    return static_cast<std::uint16_t>(lsr << 8 | msr);
}

// Reads register `reg` until all of `bits` show, as the BIOS's loop does;
// false when the time ran out first. *last gets the last value read. The
// registers change only at the peers' events, so the loop passes the time
// up to the next of them in one step.
bool waitfor(Core &c, Uart &u, int reg, std::uint8_t bits, std::uint8_t *last)
{
    Nanos until = c.now + c.setup.int14timeout;
    for (;;) {
        *last = u.read(reg);
        if ((*last & bits) == bits) return true;
        if (c.now >= until) return false;
        Nanos next = std::min(until, c.events.next());
        c.step(std::max(next, c.now + c.setup.portcost));
    }
}

// The call's result AX, traced on the way out; `given` is the byte the
// call was given in AL, or -1.
std::uint16_t done(Core &c, const char *fn, std::uint16_t port, int given, std::uint16_t ax)
{
    if (c.trace) [[unlikely]] traceint14(c, fn, port, given, ax);
    return ax;
}

}  // namespace

}  // namespace vpc

using vpc::Core;
using vpc::current;

uint16_t int14init(uint16_t port, uint8_t param)
{
    Core &c = current();
    c.call(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    if (!u) return vpc::done(c, "00h init", port, param, static_cast<uint16_t>(0x00 << 8 | param));
    std::uint16_t d = vpc::kDivisors[param >> 5];
    u->write(vpc::kLcr, vpc::kDlab);
    u->write(vpc::kRbr, static_cast<std::uint8_t>(d & 0xFF));
    u->write(vpc::kIer, static_cast<std::uint8_t>(d >> 8));
    u->write(vpc::kLcr, param & 0x1F);
    u->write(vpc::kIer, 0);
    return vpc::done(c, "00h init", port, param, vpc::status(*u));  // the modem control lines stay as they were
}

uint16_t int14send(uint16_t port, uint8_t ch)
{
    Core &c = current();
    c.call(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    if (!u) return vpc::done(c, "01h send", port, ch, static_cast<uint16_t>(0x01 << 8 | ch));
    u->write(vpc::kMcr, vpc::kMcrSend);
    std::uint8_t ah;
    if (!vpc::waitfor(c, *u, vpc::kMsr, vpc::kMsrDsr | vpc::kMsrCts, &ah) ||
        !vpc::waitfor(c, *u, vpc::kLsr, vpc::kThre, &ah))
        return vpc::done(c, "01h send", port, ch, static_cast<uint16_t>((ah | vpc::kTimeout) << 8 | ch));
    u->write(vpc::kRbr, ch);
    return vpc::done(c, "01h send", port, ch, static_cast<uint16_t>(ah << 8 | ch));
}

uint16_t int14recv(uint16_t port)
{
    Core &c = current();
    c.call(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    if (!u) return vpc::done(c, "02h receive", port, -1, 0x02 << 8);
    u->write(vpc::kMcr, vpc::kMcrRecv);
    std::uint8_t ah;
    if (!vpc::waitfor(c, *u, vpc::kMsr, vpc::kMsrDsr, &ah) || !vpc::waitfor(c, *u, vpc::kLsr, vpc::kDr, &ah))
        return vpc::done(c, "02h receive", port, -1, static_cast<uint16_t>((ah | vpc::kTimeout) << 8));
    std::uint8_t ch = u->read(vpc::kRbr);
    // With the error bits of the line status.
    return vpc::done(c, "02h receive", port, -1, static_cast<uint16_t>((ah & 0x1E) << 8 | ch));
}

uint16_t int14stat(uint16_t port)
{
    Core &c = current();
    c.call(c.setup.bioscost);
    vpc::Uart *u = c.comport(port);
    std::uint16_t ax = u ? vpc::status(*u) : 0x03 << 8;
    return static_cast<uint16_t>(c.watched(Core::PollInt14, port, ax));
}

uint16_t int14ctrl(uint16_t port, uint8_t write, uint8_t *mcr)
{
    Core &c = current();
    c.call(c.setup.bioscost);
    std::uint16_t ax = static_cast<std::uint16_t>(0x05 << 8 | write);
    vpc::Uart *u = c.comport(port);
    if (!c.setup.int14ext || !u || write > 1) return vpc::done(c, "05h control", port, -1, ax);
    if (write)
        u->write(vpc::kMcr, *mcr);
    else
        *mcr = u->read(vpc::kMcr);
    return vpc::done(c, write ? "05h control, MCR set" : "05h control, MCR read", port, *mcr, vpc::status(*u));
}
