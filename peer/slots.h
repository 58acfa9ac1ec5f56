// Functions that wait, each in a slot named by a small number, the slots
// used again once taken: an event then carries the number alone and needs
// no memory of its own, and a function is never moved once it waits.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace peer {

class Slots {
public:
    std::uint32_t put(std::function<void()> fn)
    {
        if (free_.empty()) {
            fns_.push_back(std::move(fn));
            return static_cast<std::uint32_t>(fns_.size() - 1);
        }
        std::uint32_t slot = free_.back();
        free_.pop_back();
        fns_[slot] = std::move(fn);
        return slot;
    }
    // The function out of its slot, which is free again.
    std::function<void()> take(std::uint32_t slot)
    {
        std::function<void()> fn = std::move(fns_[slot]);
        fns_[slot] = nullptr;
        free_.push_back(slot);
        return fn;
    }
    void clear()
    {
        fns_.clear();
        free_.clear();
    }

private:
    std::vector<std::function<void()>> fns_;
    std::vector<std::uint32_t> free_;
};

}  // namespace peer
