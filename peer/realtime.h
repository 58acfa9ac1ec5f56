// A Clock in real time, for the stand-ins on a real serial line (a
// pseudo-terminal or a socket): its time is the host's monotonic clock,
// and its loop runs each event when that time comes, while it waits on the
// line's file descriptors in between.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "peer/line.h"

namespace peer {

class RealClock : public Clock {
public:
    RealClock();  // time 0 is the start of the current second
    RealClock(const RealClock &) = delete;
    RealClock &operator=(const RealClock &) = delete;

    Nanos now() const override;
    void at(Nanos when, std::function<void()> fn) override;

    // True UTC at time 0, Unix seconds (whole and nanoseconds).
    std::int64_t utc0sec() const { return utc0sec_; }
    Nanos utc0ns() const { return utc0ns_; }
    double utc0() const { return double(utc0sec_) + double(utc0ns_) * 1e-9; }
    // True UTC of a clock time, Unix nanoseconds.
    std::int64_t utcat(Nanos t) const { return utc0sec_ * kSec + utc0ns_ + t; }

    // Runs the events that are due, then waits until the next one is, one
    // of fds is ready, or maxwait has passed. Returns what poll(2) returned.
    int step(pollfd *fds, nfds_t n, Nanos maxwait);

private:
    void rundue();

    Nanos mono0_;
    std::int64_t utc0sec_;
    Nanos utc0ns_;
    std::uint64_t seq_ = 0;
    std::map<std::pair<Nanos, std::uint64_t>, std::function<void()>> events_;
};

}  // namespace peer
