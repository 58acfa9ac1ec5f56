// The I/O port space and the BIOS data area: the fitted UARTs and the
// printer port's data register.
#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

// Ports are counted as POST lists them: found rises only at a fitted UART. If just the second is
// fitted, com 0 gives the second base address and com 1 gives 0.
std::uint16_t Core::comword(int com) const
{
    int found = 0;
    for (int i = 0; i < (setup.postfour ? 4 : 2); ++i)
        if (setup.comfitted[i] && found++ == com) return kComBase[i];
    return 0;
}

Uart *Core::comport(std::uint16_t com)
{
    int reg;
    std::uint16_t base = comword(com);
    return base ? uartat(base, &reg) : nullptr;
}

}  // namespace vpc

using vpc::Core;
using vpc::current;

uint16_t peekw(uint16_t seg, uint16_t off)
{
    Core &c = current();
    c.call(c.setup.portcost);
    uint16_t v = 0;
    // Offsets 0, 2, 4 and 6 are the words of COM1 to COM4; an address not modelled here reads as
    // 0.
    if (seg == 0x40 && off <= 6 && off % 2 == 0) v = c.comword(off / 2);
    else if (seg == 0x40 && off == 8) v = c.setup.lpt == vpc::Setup::LptAbsent ? 0 : vpc::kLptBase;
    if (c.trace) [[unlikely]] vpc::traceline(c, vpc::TraceBda, "%04X:%04X %04X", seg, off, v);
    return v;
}

uint8_t inportb(uint16_t port)
{
    Core &c = current();
    c.call(c.setup.portcost);
    int reg;
    std::uint8_t v = 0xFF;  // nothing drives the bus
    if (vpc::Uart *u = c.uartat(port, &reg)) v = u->read(reg);
    else if (port == vpc::kLptBase && c.setup.lpt == vpc::Setup::LptPresent) v = c.lptdata;
    return static_cast<uint8_t>(c.watched(Core::PollPort, port, v));
}

void outportb(uint16_t port, uint8_t val)
{
    Core &c = current();
    c.call(c.setup.portcost);
    int reg;
    if (vpc::Uart *u = c.uartat(port, &reg)) {
        u->write(reg, val);
    } else if (port == vpc::kLptBase && c.setup.lpt != vpc::Setup::LptAbsent) {
        // A pulse is a change of bit 0 from low to high: writes of 1, 1, 0, 1 from low count two.
        // A dead port still records its writes, an absent one does not.
        if ((val & 1) && !(c.lptdata & 1)) ++c.pulses;
        c.lptdata = val;
        c.lptwrites.push_back(vpc::LptWrite{c.now, val});
    }
    if (c.trace) [[unlikely]] vpc::traceport(c, false, port, val);
}
