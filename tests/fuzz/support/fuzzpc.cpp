/*
 * Hands out fuzz input from the front, shares one virtual machine and one disk between runs, and
 * plays timed bytes onto a serial line. A Pc resets the shared machine at both ends of its life. A
 * Script has at most one send pending: its callback sends the byte, then schedules the next step.
 */
#include "tests/fuzz/support/fuzzpc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

std::uint8_t Input::byte()
{
    if (!n_) return 0;
    --n_;
    return *p_++;
}

std::string Input::take(std::size_t n)
{
    if (n > n_) n = n_;
    std::string s(reinterpret_cast<const char *>(p_), n);
    p_ += n;
    n_ -= n;
    return s;
}

std::string Input::upto(std::uint8_t stop)
{
    // With nothing left p_ may be null, which memchr must not get even for a length of 0.
    const void *at = n_ ? std::memchr(p_, stop, n_) : nullptr;
    if (!at) return rest();
    std::string s = take(static_cast<std::size_t>(static_cast<const std::uint8_t *>(at) - p_));
    byte();
    return s;
}

vpc::Setup fastsetup()
{
    vpc::Setup s;
    s.portcost = 50000;
    s.bioscost = 100000;
    s.doscost = 1000000;
    s.disk = &disk();
    s.skipidle = true;
    return s;
}

vpc::Setup routinesetup()
{
    vpc::Setup s = fastsetup();
    s.bioscost = 400000;
    return s;
}

namespace {

vpc::Machine &themachine()
{
    static vpc::Machine m;
    return m;
}

}  // namespace

// Two Pc objects alive together would share this machine, the later one resetting it under the
// first.
Pc::Pc(const vpc::Setup &setup) : m(themachine()) { m.reset(setup); }

Pc::~Pc() { m.reset(vpc::Setup()); }

vpc::Disk &disk()
{
    static vpc::Disk d;
    return d;
}

void clear() { disk().clear(); }

void putfile(const std::string &name, const std::string &bytes) { disk().put(name, bytes); }

std::string getfile(const std::string &name) { return disk().get(name); }

std::int32_t speedof(int code)
{
    static const std::int32_t baud[7] = {300, 1200, 2400, 4800, 9600, 14400, 19200};
    // A code outside 0 to 6 gives 1200.
    return baud[code >= 0 && code < 7 ? code : 1];
}

void show(const vpc::Result &r, const std::string &sent)
{
    if (!std::getenv("FUZZ_SHOW")) return;
    std::fprintf(stderr, "---- status %d%s\n---- stdout:\n%s\n---- stderr:\n%s\n---- sent:\n", r.status,
                 r.aborted ? " (abnormal end)" : "", r.out.c_str(), r.err.c_str());
    for (unsigned char c : sent) std::fprintf(stderr, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
    std::fprintf(stderr, "\n");
}

Script::Script(peer::Clock &clock, peer::End &end, std::string steps, peer::Nanos budget)
    : clock_(clock), end_(end), steps_(std::move(steps)), budget_(budget)
{
}

void Script::start()
{
    if (started_) return;
    started_ = true;
    t0_ = due_ = clock_.now();
    step(0);
}

void Script::step(std::size_t at)
{
    // An odd last byte is ignored; adding to at, not subtracting from size(), keeps an empty
    // script from wrapping.
    if (at + 1 >= steps_.size()) return;
    std::uint8_t g = static_cast<std::uint8_t>(steps_[at]);
    std::uint8_t b = static_cast<std::uint8_t>(steps_[at + 1]);
    if (g == 0xFF) {
        end_.setlines(b & (peer::kCts | peer::kDsr | peer::kRi | peer::kDcd));
        step(at + 2);
        return;
    }
    if (g == 0xFE) {
        end_.setspeed(speedof(b % 7));
        step(at + 2);
        return;
    }
    // For g = 100 this is 500 ms, for 0xC0 one second. Multiplying before dividing keeps g = 1 at
    // 0.05 ms instead of zero.
    peer::Nanos wait = g < 0xC0 ? peer::Nanos(g) * g * peer::kMs / 20 : peer::Nanos(g - 0xBF) * peer::kSec;
    due_ += wait;
    if (due_ - t0_ > budget_) return;
    // The callback captures this, so the Script must outlive any pending step.
    clock_.at(due_, [this, at, b] {
        end_.send(b);
        step(at + 2);
    });
}

}  // namespace fuzz
