// DOS and BIOS time services, the BIOS data area and the I/O ports of the
// host machine.
#include "platform/host/machine.h"
#include "platform/platform.h"

using host::machine;
using host::Machine;

namespace {

// The current tick edge. A read polled alone (no other read waited since
// it was last made) that would return what it returned last time waits
// first, for the next slice boundary after the one its loop's read before
// was made at: the loop then costs almost nothing, and its reads stay one
// boundary apart even when a loaded machine wakes the program late. A
// read that is behind goes on at once and reads the tick at its boundary
// (at most a tick back), so that a count of such reads measures time as
// a count of polls does on a PC; tickfrac's ratio rests on it.
constexpr host::Nanos kStraight = 50000;  // a poll loop's own turn, far less than a slice

std::int64_t freshtick(Machine::Lone &last, std::int64_t slices)
{
    Machine &m = machine();
    host::Nanos now = host::monotonow();
    std::int64_t k = m.grid.tickat(now);
    host::Nanos at = now;
    if (k == last.tick && m.waits == last.waits) {
        // Behind only when the program came straight back: a gap of its
        // own (it slept or worked between the reads) starts afresh.
        host::Nanos tick = m.grid.edge(1) - m.grid.origin();
        bool straight = now - last.back < kStraight && now - last.at < tick;
        host::Nanos next = m.grid.nextslice(straight ? last.at : now, slices);
        if (next > now) {
            m.idle(slices);
            now = host::monotonow();
        }
        at = now < next ? now : next;  // a character ended the wait early: its own moment
        k = m.grid.tickat(at);
    }
    last.tick = k;
    last.at = at;
    last.back = host::monotonow();
    last.waits = m.waits;
    ++m.tickreads;
    return k;
}

// The COM port whose standard base decodes `port`, -1 for none.
int comat(uint16_t port)
{
    for (int i = 0; i < 4; ++i)
        if ((port & ~7u) == host::kComBase[i]) return i;
    return -1;
}

}  // namespace

void dosgetdate(DosDate *d)
{
    Machine &m = machine();
    m.dos.date(m.tick(), d);
}

// The system clock and an RTC device are the machine's own; the guard
// refuses to set them in a local time that is not the host's zone.
uint8_t dossetdate(const DosDate *d)
{
    Machine &m = machine();
    return m.zone.allows(host::Clock::dos, m.settings.systemclock()) ? m.dos.setdate(d, m.zone.offset()) : 0xFF;
}

void dosgettime(DosTime *t)
{
    Machine &m = machine();
    m.dos.time(freshtick(m.lastdostick, host::kCoarseSlices), t);
}

uint8_t dossettime(const DosTime *t)
{
    Machine &m = machine();
    return m.zone.allows(host::Clock::dos, m.settings.systemclock()) ? m.dos.settime(t, m.zone.offset()) : 0xFF;
}

void pczone(int16_t utcdif, int16_t dsflag, int16_t dshour, const DosDate *d, const DosTime *t)
{
    host::Civil local{d->year, d->mon, d->day, t->hour, t->min, t->sec};
    machine().zone.expect(utcdif, dsflag, (long(utcdif) + dshour) * 3600, local);
}

uint32_t biosticks(uint8_t *midnight)
{
    Machine &m = machine();
    return m.dos.ticks(freshtick(m.lasttick, host::kFineSlices), midnight);
}

void biosmidnight(uint8_t flag) { machine().dos.flagback(flag); }

uint8_t rtcgettime(RtcTime *t) { return machine().rtc.gettime(t); }
uint8_t rtcsettime(const RtcTime *t)
{
    Machine &m = machine();
    return m.zone.allows(host::Clock::rtc, m.settings.rtcdevice()) ? m.rtc.settime(t, m.zone.offset()) : 1;
}
uint8_t rtcgetdate(RtcDate *d) { return machine().rtc.getdate(d); }
uint8_t rtcsetdate(const RtcDate *d)
{
    Machine &m = machine();
    return m.zone.allows(host::Clock::rtc, m.settings.rtcdevice()) ? m.rtc.setdate(d, m.zone.offset()) : 1;
}

uint16_t peekw(uint16_t seg, uint16_t off)
{
    Machine &m = machine();
    if (seg != 0x40) return 0;
    if (off <= 6 && off % 2 == 0) return m.com[off / 2]->open() ? host::kComBase[off / 2] : 0;
    if (off == 8) return m.lpt.open() ? host::kLptBase : 0;
    if (off == 0x6C || off == 0x6E) {
        uint32_t ticks = m.dos.ticks(m.tick(), nullptr);
        return static_cast<uint16_t>(off == 0x6C ? ticks : ticks >> 16);
    }
    return 0;
}

uint8_t inportb(uint16_t port)
{
    Machine &m = machine();
    int com = comat(port);
    if (com >= 0) return m.uart[com]->read(port & 7);
    if ((port & ~3u) == host::kLptBase) return m.lpt.read(port & 3);
    return 0xFF;  // no device answers
}

void outportb(uint16_t port, uint8_t val)
{
    Machine &m = machine();
    int com = comat(port);
    if (com >= 0)
        m.uart[com]->write(port & 7, val);
    else if ((port & ~3u) == host::kLptBase)
        m.lpt.write(port & 3, val);
}
