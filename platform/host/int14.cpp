// The BIOS serial services, INT 14h, on the host's serial devices, as the
// IBM BIOS does them: initialising leaves the modem-control lines alone;
// sending raises DTR and RTS and waits for DSR and CTS, then for the
// transmitter; receiving drops RTS (DTR alone) and waits for DSR, then for
// a character. Each wait gives up after the BIOS's time-out, with bit 7 of
// AH set, and then nothing is sent or taken.
#include <functional>

#include "platform/host/machine.h"
#include "platform/host/speed.h"
#include "platform/pc.h"
#include "platform/platform.h"

using host::linestatus;
using host::machine;
using host::Machine;

namespace {

constexpr uint8_t kTimeout = 0x80;  // AH bit 7: the port did not answer

// The device of port DX, or null when the port is not there.
host::SerialDevice *device(uint16_t port)
{
    if (port > 3) return nullptr;
    host::SerialDevice *d = machine().com[port].get();
    return d->open() ? d : nullptr;
}

uint16_t status(host::SerialDevice &d) { return static_cast<uint16_t>(linestatus(d) << 8 | d.modemstatus()); }

// Reads a status until all of `bits` show, up to the BIOS's time-out;
// false when the time ran out. *last gets the last value read. Between
// reads it waits `slices` of a tick (a received character ends any wait).
bool waitfor(const std::function<uint8_t()> &read, uint8_t bits, uint8_t *last,
             std::int64_t slices = host::kCoarseSlices)
{
    Machine &m = machine();
    for (host::Nanos until = host::monotonow() + pc::kInt14Wait;;) {
        *last = read();
        if ((*last & bits) == bits) return true;
        if (host::monotonow() >= until) return false;
        m.idle(slices);
    }
}

}  // namespace

uint16_t int14init(uint16_t port, uint8_t param)
{
    host::SerialDevice *d = device(port);
    if (!d) return kTimeout << 8;
    d->setline(host::parambaud(param), host::paramframing(param));
    return status(*d);
}

uint16_t int14send(uint16_t port, uint8_t ch)
{
    host::SerialDevice *d = device(port);
    if (!d) return static_cast<uint16_t>(kTimeout << 8 | ch);
    d->setcontrol(true, true);
    uint8_t ah;
    if (!waitfor([d] { return d->modemstatus(); }, pc::kMsrDsr | pc::kMsrCts, &ah) ||
        !waitfor([d] { return linestatus(*d); }, pc::kThre, &ah, host::kFineSlices))  // empty within a character time
        return static_cast<uint16_t>((ah | kTimeout) << 8 | ch);
    d->send(ch);
    return static_cast<uint16_t>(ah << 8 | ch);
}

uint16_t int14recv(uint16_t port)
{
    host::SerialDevice *d = device(port);
    if (!d) return kTimeout << 8;
    d->setcontrol(true, false);
    uint8_t ah;
    if (!waitfor([d] { return d->modemstatus(); }, pc::kMsrDsr, &ah) ||
        !waitfor([d] { return linestatus(*d); }, pc::kDr, &ah))
        return static_cast<uint16_t>((ah | kTimeout) << 8);
    uint8_t ch = d->take();
    return static_cast<uint16_t>((ah & 0x1E) << 8 | ch);  // the error bits of the line status
}

// Extended port control, as PS/2 and later BIOSes have it.
uint16_t int14ctrl(uint16_t port, uint8_t write, uint8_t *mcr)
{
    host::SerialDevice *d = device(port);
    if (!d || write > 1) return static_cast<uint16_t>(0x05 << 8 | write);
    if (write)
        d->setcontrol(*mcr & 0x01, *mcr & 0x02);
    else
        *mcr = d->control();
    return status(*d);
}

uint16_t int14stat(uint16_t port)
{
    host::SerialDevice *d = device(port);
    return static_cast<uint16_t>(machine().poll(machine().int14poll[port & 3], d,
                                                [d] { return d ? status(*d) : kTimeout << 8; }, 8));
}
