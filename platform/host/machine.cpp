#include "platform/host/machine.h"

#include <poll.h>
#include <sys/prctl.h>

namespace host {

namespace {

std::unique_ptr<Machine> &instance()
{
    static std::unique_ptr<Machine> m;
    return m;
}

}  // namespace

Machine::Machine(const Settings &s)
    : settings(s), grid(monotonow()), dos(settings, grid), rtc(settings), lpt(settings.lpt1)
{
    static const char *const names[4] = {"COM1", "COM2", "COM3", "COM4"};
    for (int i = 0; i < 4; ++i) {
        com[i] = std::make_unique<SerialDevice>(names[i], settings.com[i]);
        SerialDevice *dev = com[i].get();
        uart[i] = std::make_unique<Uart>(
            *dev, [this, dev](StatusPoll &p, const std::function<int()> &read) { return poll(p, dev, read, 0); });
    }
}

void Machine::idle(std::int64_t slices)
{
    ++waits;
    pollfd fds[4];
    SerialDevice *devs[4];
    nfds_t n = 0;
    for (auto &c : com)
        if (c->wantsinput()) {
            devs[n] = c.get();
            fds[n++] = pollfd{c->fd(), POLLIN, 0};
        }
    Nanos now = monotonow();
    Nanos wait = grid.nextslice(now, slices) - now;
    timespec ts{0, static_cast<long>(wait)};
    int r = ::ppoll(fds, n, &ts, nullptr);
    for (nfds_t i = 0; i < n; ++i) devs[i]->polled(r > 0 ? fds[i].revents : 0);
}

int Machine::poll(StatusPoll &p, SerialDevice *dev, const std::function<int()> &read, int lsrshift)
{
    int v = read();
    bool moved = dev && dev->moved();
    bool alone = p.tickreads == tickreads;
    p.tickreads = tickreads;
    if (v == p.last && !moved) {
        bool empty = (v >> lsrshift) & pc::kThre;
        if (!empty && dev && dev->sending()) {
            idle(kFineSlices);  // the transmitter empties within a character time
            v = read();
        } else if (empty || !alone) {
            idle(kCoarseSlices);  // only a character or the tick edge changes anything
            v = read();
        }
        // Otherwise a write loop counts its polls on a transmitter that
        // never empties (the device failed, the port is not there): they
        // run out as soon as on a PC.
    }
    p.last = v;
    return v;
}

Machine &machine()
{
    auto &m = instance();
    if (!m) {
        // Sleeps end on time to the microsecond, not the default 50 us late.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        m = std::make_unique<Machine>(Settings::fromenv());
    }
    return *m;
}

std::string startup()
{
    Machine &m = machine();
    if (!m.settings.problem.empty()) return m.settings.problem;
    return !m.dos.problem().empty() ? m.dos.problem() : m.rtc.problem();
}

void reset() { instance().reset(); }

}  // namespace host
