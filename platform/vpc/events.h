// The peers' events, in order of time and, at one time, of scheduling. A
// heap in one array of small keys, the functions beside it in slots used
// again: the machine runs thousands of events a call, and a node of memory
// each, or moving the functions about in the heap, would cost more than
// most of them do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "peer/line.h"
#include "peer/slots.h"

namespace vpc {

class Events {
public:
    struct Event {
        peer::Nanos at;
        std::uint64_t seq;
        std::function<void()> fn;
    };

    bool empty() const { return heap_.empty(); }
    // When the first is due; the largest time when there is none. Kept
    // apart from the heap: every platform call asks.
    peer::Nanos next() const { return next_; }
    void add(peer::Nanos at, std::function<void()> fn)
    {
        heap_.push_back(Key{at, seq_++, fns_.put(std::move(fn))});
        std::push_heap(heap_.begin(), heap_.end(), Later());
        next_ = heap_.front().at;
    }
    // Takes the first off, for it to run: it may add others as it does.
    Event take()
    {
        std::pop_heap(heap_.begin(), heap_.end(), Later());
        Key k = heap_.back();
        heap_.pop_back();
        next_ = heap_.empty() ? kNone : heap_.front().at;
        return Event{k.at, k.seq, fns_.take(k.slot)};
    }
    // Empty, as new, keeping the memory.
    void clear()
    {
        heap_.clear();
        fns_.clear();
        seq_ = 0;
        next_ = kNone;
    }

private:
    struct Key {
        peer::Nanos at;
        std::uint64_t seq;
        std::uint32_t slot;  // of its function in fns_
    };
    struct Later {  // an object, not a function's address, so that the heap's steps inline it
        bool operator()(const Key &a, const Key &b) const { return a.at != b.at ? a.at > b.at : a.seq > b.seq; }
    };
    static constexpr peer::Nanos kNone = std::numeric_limits<peer::Nanos>::max();
    std::vector<Key> heap_;
    peer::Nanos next_ = kNone;
    peer::Slots fns_;
    std::uint64_t seq_ = 0;
};

}  // namespace vpc
