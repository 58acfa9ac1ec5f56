#include "peer/timer.h"

#include <utility>
#include <vector>

namespace peer {

namespace {

// The Timers alive, each in a place of the table: a place that a Timer
// leaves counts one life more, so that an event of a Timer that is gone
// finds nothing, whoever holds its place now. Each thread runs its own
// clocks and stand-ins.
struct Place {
    Timer *timer;
    std::uint32_t life;
};
thread_local std::vector<Place> live;
thread_local std::vector<std::uint32_t> vacant;

}  // namespace

Timer::Timer(Clock &clock) : clock_(clock)
{
    if (vacant.empty()) {
        place_ = static_cast<std::uint32_t>(live.size());
        live.push_back(Place{this, 0});
    } else {
        place_ = vacant.back();
        vacant.pop_back();
        live[place_].timer = this;
    }
    life_ = live[place_].life;
}

Timer::~Timer()
{
    live[place_].timer = nullptr;
    ++live[place_].life;
    vacant.push_back(place_);
}

void Timer::at(Nanos when, std::function<void()> fn)
{
    std::uint32_t slot = slots_.put(std::move(fn));
    std::uint32_t place = place_, life = life_, gen = gen_;
    clock_.at(when, [place, life, slot, gen] { fire(place, life, slot, gen); });
}

void Timer::cancel()
{
    ++gen_;
    slots_.clear();
}

void Timer::fire(std::uint32_t place, std::uint32_t life, std::uint32_t slot, std::uint32_t gen)
{
    const Place &p = live[place];
    if (p.life != life || p.timer->gen_ != gen) return;
    Timer &timer = *p.timer;
    // Out of its slot first: it may schedule or cancel on this Timer.
    std::function<void()> fn = timer.slots_.take(slot);
    fn();
}

}  // namespace peer
