// Events that a stand-in schedules on a Clock it may outlive, or that a
// change of state makes stale: each Timer drops its pending events when it
// is cancelled or destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "peer/line.h"

namespace peer {

class Timer {
public:
    explicit Timer(Clock &clock) : clock_(clock), gen_(std::make_shared<std::uint64_t>(0)) {}
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // Runs fn at `when` unless cancel() is called or the Timer is gone first.
    void at(Nanos when, std::function<void()> fn);
    void cancel() { ++*gen_; }
    Nanos now() const { return clock_.now(); }

private:
    Clock &clock_;
    std::shared_ptr<std::uint64_t> gen_;
};

}  // namespace peer
