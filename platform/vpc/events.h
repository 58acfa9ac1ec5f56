// The peers' events, in order of time and, at one time, of scheduling. A
// heap in one array: the machine runs thousands of events a call, and a
// node of memory each would cost more than most of them do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "peer/line.h"

namespace vpc {

class Events {
public:
    struct Event {
        peer::Nanos at;
        std::uint64_t seq;
        std::function<void()> fn;
    };

    bool empty() const { return heap_.empty(); }
    // When the first is due; the largest time when there is none.
    peer::Nanos next() const { return heap_.empty() ? std::numeric_limits<peer::Nanos>::max() : heap_.front().at; }
    void add(peer::Nanos at, std::function<void()> fn)
    {
        heap_.push_back(Event{at, seq_++, std::move(fn)});
        std::push_heap(heap_.begin(), heap_.end(), later);
    }
    // Takes the first off, for it to run: it may add others as it does.
    Event take()
    {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        Event e = std::move(heap_.back());
        heap_.pop_back();
        return e;
    }
    void clear() { heap_.clear(); }

private:
    static bool later(const Event &a, const Event &b) { return a.at != b.at ? a.at > b.at : a.seq > b.seq; }
    std::vector<Event> heap_;
    std::uint64_t seq_ = 0;
};

}  // namespace vpc
