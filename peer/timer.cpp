#include "peer/timer.h"

namespace peer {

void Timer::at(Nanos when, std::function<void()> fn)
{
    std::weak_ptr<std::uint64_t> alive = gen_;
    std::uint64_t gen = *gen_;
    clock_.at(when, [alive, gen, fn = std::move(fn)] {
        auto g = alive.lock();
        if (g && *g == gen) fn();
    });
}

}  // namespace peer
