#include "peer/timer.h"

#include <unordered_map>
#include <utility>

namespace peer {

namespace {

// The Timers alive, by a number never used again: an event of one that
// is gone finds nothing. Each thread runs its own clocks and stand-ins.
thread_local std::unordered_map<std::uint64_t, Timer *> live;
thread_local std::uint64_t lastid = 0;

}  // namespace

Timer::Timer(Clock &clock) : clock_(clock), id_(++lastid) { live.emplace(id_, this); }

Timer::~Timer() { live.erase(id_); }

void Timer::at(Nanos when, std::function<void()> fn)
{
    std::uint32_t slot = slots_.put(std::move(fn));
    std::uint64_t id = id_;
    std::uint32_t gen = gen_;
    clock_.at(when, [id, slot, gen] { fire(id, slot, gen); });
}

void Timer::cancel()
{
    ++gen_;
    slots_.clear();
}

void Timer::fire(std::uint64_t id, std::uint32_t slot, std::uint32_t gen)
{
    auto t = live.find(id);
    if (t == live.end() || t->second->gen_ != gen) return;
    Timer &timer = *t->second;
    // Out of its slot first: it may schedule or cancel on this Timer.
    std::function<void()> fn = timer.slots_.take(slot);
    fn();
}

}  // namespace peer
