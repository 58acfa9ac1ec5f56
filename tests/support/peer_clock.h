// Virtual time for the stand-ins alone: a queue of events, and a caller's
// terminal on one end of a line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "peer/line.h"

namespace peertest {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

class TestClock : public peer::Clock {
public:
    Nanos now() const override { return now_; }
    void at(Nanos when, std::function<void()> fn) override
    {
        queue_.push(Event{std::max(when, now_), seq_++, std::move(fn)});
    }
    // Runs every event due up to t, then stands at t.
    void runto(Nanos t)
    {
        while (!queue_.empty() && queue_.top().when <= t) {
            Event e = queue_.top();
            queue_.pop();
            now_ = e.when;
            e.fn();
        }
        now_ = std::max(now_, t);
    }
    void runfor(Nanos span) { runto(now_ + span); }

private:
    struct Event {
        Nanos when;
        std::uint64_t seq;
        std::function<void()> fn;
    };
    struct Later {
        bool operator()(const Event &a, const Event &b) const
        {
            return a.when != b.when ? a.when > b.when : a.seq > b.seq;
        }
    };
    std::priority_queue<Event, std::vector<Event>, Later> queue_;
    Nanos now_ = 0;
    std::uint64_t seq_ = 0;
};

// What a caller sees and sends on its end of a line. With `echoing` set it
// sends back each marker ('*' or '#', bit 7 cleared) `latency` after it came.
struct Terminal {
    Terminal(peer::Clock &c, peer::End &e) : clock(c), end(e)
    {
        end.onbyte = [this](std::uint8_t b) {
            rx += static_cast<char>(b);
            times.push_back(clock.now());
            std::uint8_t m = b & 0x7F;
            if (echoing && (m == '*' || m == '#')) {
                markers.push_back(clock.now());
                Nanos lag = latency ? latency(markers.size()) : 0;
                clock.at(clock.now() + lag, [this, m] { end.send(m); });
            }
        };
    }
    ~Terminal() { end.onbyte = nullptr; }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    void type(const std::string &text)
    {
        for (char c : text) end.send(static_cast<std::uint8_t>(c));
    }
    // Types text starting at `when`.
    void typeat(Nanos when, const std::string &text)
    {
        clock.at(when, [this, text] { type(text); });
    }
    std::string take()
    {
        std::string s;
        std::swap(s, rx);
        times.clear();
        return s;
    }

    peer::Clock &clock;
    peer::End &end;
    std::string rx;               // every byte received
    std::vector<Nanos> times;     // the arrival of each byte of rx
    bool echoing = false;
    std::function<Nanos(std::size_t)> latency;  // by count of markers so far
    std::vector<Nanos> markers;   // arrival of each marker
};

}  // namespace peertest
