#include "peer/realtime.h"

#include <chrono>
#include <ctime>

namespace peer {

namespace {

template <class C>
Nanos since(C)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(C::now().time_since_epoch()).count();
}
Nanos mono() { return since(std::chrono::steady_clock()); }
Nanos wall() { return since(std::chrono::system_clock()); }

// A sleep ends late by the time the kernel takes to wake the process; the
// last stretch before an event is waited out awake, so that a byte goes
// out on time to a few microseconds.
constexpr Nanos kAwake = 60000;

}  // namespace

RealClock::RealClock()
{
    Nanos m1 = mono();
    Nanos w = wall();
    Nanos m2 = mono();
    // Time 0 is the start of the current UTC second, which a double holds
    // exactly for the stand-ins.
    mono0_ = m1 + (m2 - m1) / 2 - w % kSec;
    utc0sec_ = w / kSec;
    utc0ns_ = 0;
}

Nanos RealClock::now() const { return mono() - mono0_; }

void RealClock::at(Nanos when, std::function<void()> fn)
{
    Nanos t = now();
    events_.emplace(std::make_pair(when > t ? when : t, seq_++), std::move(fn));
}

void RealClock::rundue()
{
    while (!events_.empty() && events_.begin()->first.first <= now()) {
        auto node = events_.extract(events_.begin());
        node.mapped()();
    }
}

int RealClock::step(pollfd *fds, nfds_t n, Nanos maxwait)
{
    rundue();
    Nanos wait = maxwait;
    if (!events_.empty()) {
        Nanos due = events_.begin()->first.first - now();
        if (due < wait) wait = due > 0 ? due : 0;
    }
    bool close = !events_.empty() && wait < maxwait;
    Nanos sleep = close ? (wait > kAwake ? wait - kAwake : 0) : wait;
    timespec ts{static_cast<time_t>(sleep / kSec), static_cast<long>(sleep % kSec)};
    int r = ::ppoll(fds, n, &ts, nullptr);
    if (r == 0 && close) {
        // Awake for the rest, still watching the descriptors.
        Nanos due = events_.begin()->first.first;
        timespec zero{0, 0};
        while (now() < due && (r = ::ppoll(fds, n, &zero, nullptr)) == 0) {
        }
    }
    if (r <= 0) rundue();
    return r;
}

}  // namespace peer
