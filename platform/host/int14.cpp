// The BIOS serial services, INT 14h, on the host's serial devices.
#include "platform/host/machine.h"
#include "platform/host/speed.h"
#include "platform/pc.h"
#include "platform/platform.h"

using host::linestatus;
using host::machine;
using host::Machine;

namespace {

constexpr uint16_t kTimeout = 0x8000;  // AH bit 7: the port did not answer

// The device of port DX, or null when the port is not there.
host::SerialDevice *device(uint16_t port)
{
    if (port > 3) return nullptr;
    host::SerialDevice *d = machine().com[port].get();
    return d->open() ? d : nullptr;
}

uint16_t status(host::SerialDevice &d) { return static_cast<uint16_t>(linestatus(d) << 8 | d.modemstatus()); }

}  // namespace

uint16_t int14init(uint16_t port, uint8_t param)
{
    host::SerialDevice *d = device(port);
    if (!d) return kTimeout;
    d->setline(host::parambaud(param), host::paramframing(param));
    d->setcontrol(true, true);  // the BIOS raises DTR and RTS for the port
    return status(*d);
}

uint16_t int14send(uint16_t port, uint8_t ch)
{
    host::SerialDevice *d = device(port);
    if (!d) return kTimeout | ch;
    d->send(ch);
    return static_cast<uint16_t>(linestatus(*d) << 8 | ch);
}

uint16_t int14recv(uint16_t port)
{
    host::SerialDevice *d = device(port);
    if (!d) return kTimeout;
    // The BIOS waits a while for a character before it gives up.
    Machine &m = machine();
    for (std::int64_t until = m.tick() + 2; !d->ready() && m.tick() < until;) m.idle(host::kCoarseSlices);
    if (!d->ready()) return kTimeout;
    uint8_t ch = d->take();
    return static_cast<uint16_t>((linestatus(*d) & ~pc::kDr) << 8 | ch);
}

uint16_t int14stat(uint16_t port)
{
    host::SerialDevice *d = device(port);
    int &last = machine().lastint14[port & 3];
    uint16_t ax = d ? status(*d) : kTimeout;
    if (ax == last) {
        machine().idle(d && d->sending() ? host::kFineSlices : host::kCoarseSlices);
        ax = d ? status(*d) : kTimeout;
    }
    last = ax;
    return ax;
}
