#include "platform/host/refclock.h"

#include <cstdio>

#include "platform/host/machine.h"
#include "platform/host/rtcconv.h"
#include "platform/platform.h"

namespace host {

RefClock &refclock()
{
    static RefClock r;
    return r;
}

int serialprecision(std::int32_t baud)
{
    // At 1200 baud ten bits take 8.33 ms, between 2^-7 and 2^-6 s, which gives -6. A speed of 0 or
    // less counts as 1200.
    double chartime = 10.0 / (baud > 0 ? baud : 1200);
    int p = 0;
    while (p > -30 && chartime <= 1.0 / double(1L << (1 - p))) --p;
    return p;
}

}  // namespace host

int16_t refwanted(void)
{
    const host::RefClock &r = host::refclock();
    return static_cast<int16_t>(r.unit >= 0 ? r.samples : 0);
}

int16_t refrtc(void)
{
    const host::RefClock &r = host::refclock();
    return static_cast<int16_t>(r.unit >= 0 && r.rtc);
}

namespace {

// The port of the character the program took last, of whichever port;
// null before the first.
const host::SerialDevice *lasttaken()
{
    host::Machine &m = host::machine();
    const host::SerialDevice *dev = nullptr;
    for (auto &c : m.com)
        if (c->takenat() > 0 && (!dev || c->takenat() > dev->takenat())) dev = c.get();
    return dev;
}

}  // namespace

int16_t rxtick(uint16_t *tick, float *share)
{
    const host::SerialDevice *dev = lasttaken();
    if (!dev) return 0;
    // The arrival by the system clock, on the monotonic clock of the tick grid.
    host::Machine &m = host::machine();
    host::Nanos mono = dev->takenat() - (host::realnow() - host::monotonow());
    std::int64_t k = m.grid.tickat(mono);
    host::Nanos from = m.grid.edge(k), to = m.grid.edge(k + 1);
    *tick = static_cast<uint16_t>(m.dos.ticks(k, nullptr));
    *share = static_cast<float>(double(to - mono) * 100.0 / double(to - from));
    return 1;
}

int16_t refsample(const RefTime *t)
{
    host::RefClock &r = host::refclock();
    if (r.unit < 0 || !r.shm.attached()) return 0;
    // The marker is the character the program took last.
    const host::SerialDevice *dev = lasttaken();
    if (!dev) return 0;
    host::ShmSample s;
    s.refns = host::Nanos(host::civilutc(host::Civil{t->year, t->mon, t->day, t->hour, t->min, t->sec})) * host::kNsPerSec;
    s.recvns = dev->takenat();
    s.leap = t->leap <= 2 ? t->leap : 0;
    s.precision = host::serialprecision(dev->baud());
    r.shm.write(s);
    return 1;
}
