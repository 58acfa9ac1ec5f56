// Events that a stand-in schedules on a Clock it may outlive, or that a
// change of state makes stale: each Timer drops its pending events when it
// is cancelled or destroyed.
#pragma once

#include <cstdint>
#include <functional>

#include "peer/line.h"
#include "peer/slots.h"

namespace peer {

class Timer {
public:
    explicit Timer(Clock &clock);
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // Runs fn at `when` unless cancel() is called or the Timer is gone first.
    void at(Nanos when, std::function<void()> fn);
    void cancel();
    Nanos now() const { return clock_.now(); }

private:
    // The clock's event names the Timer and a slot of it; the function waits
    // in the slot. An event small enough to need no memory of its own: a
    // stand-in schedules one for each byte it passes on.
    static void fire(std::uint32_t place, std::uint32_t life, std::uint32_t slot, std::uint32_t gen);

    Clock &clock_;
    // Its place in the table of Timers alive, and which of the Timers that
    // had that place it is.
    std::uint32_t place_, life_;
    std::uint32_t gen_ = 0;  // cancel() makes the events scheduled before it stale
    Slots slots_;
};

}  // namespace peer
