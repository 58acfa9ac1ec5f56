// Passing over idle polling. When the last rounds of a loop of two to four
// consecutive platform reads returned the same values, and nothing they can
// see changed since the last round began nor can change before a known time
// (no event due, no tick edge, no CMOS second, no transmitter emptying), the
// rounds up to that time would return the same values again: virtual time
// moves on by as many whole rounds as fit, so the loop's next read comes at
// the very instant it would have come, and sees what it would have seen.
// An event that changes nothing a read shows (a stand-in's own business)
// does not end the loop's quiet.
//
// This is exact only for loops whose state changes with what they read and
// with nothing else. The loops that count their own rounds (the sub-tick
// measure, the write time-out) read one thing over and over, so loops of
// one read are passed over only for the DOS time, which this program reads
// so only to count its changes. tests/vpc/vpc_idle_test.cpp runs calls with and
// without it and compares.
#include <cmath>
#include <limits>

#include "platform/vpc/core.h"

namespace vpc {

namespace {

constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

}  // namespace

Nanos Core::quietuntil(Nanos since)
{
    if (setup.realtime || tick.ppm != setup.clockppm || cmos.ppm != setup.cmosppm) return since;
    if (changed > since) return since;
    Nanos t = events.next();
    for (auto &u : uart) {
        if (u->changed() > since) return since;
        t = std::min(t, u->changesat(since));
    }
    t = std::min(t, tickspan.after(tick, since));
    t = std::min(t, cmosspan.after(cmos, since));
    return t;
}

void Core::roundsfrom(int len, int most)
{
    const Read &last = reads[(nreads - 1) % kRing];
    for (; len <= most; ++len) {
        const Read &back = reads[(nreads - 1 - len) % kRing];
        if (back.key != last.key) continue;  // the common case, quickly
        // A loop of one read over and over is not one of these, however its
        // repeats are grouped: it may be counting them.
        if (len > 1 && samewhat >= len) continue;
        bool round = true;
        for (int i = 1; i < len && round; ++i)
            round = reads[(nreads - 1 - i) % kRing].key == reads[(nreads - 1 - i - len) % kRing].key;
        if (!round) continue;
        // Quiet since the first read of the last round: a change after it
        // may have gone unseen by that round.
        Nanos period = last.at - back.at;
        Nanos quiet = quietuntil(reads[(nreads - len) % kRing].at);
        if (period <= 0 || quiet == kNever || quiet <= now) return;
        Nanos rounds = (quiet - 1 - now) / period;
        if (rounds > 0) {
            // The rounds passed over read what the last ones read: the ring
            // stands for the latest of them, so a loop that reads the same
            // once more is passed over again at once.
            now += rounds * period;
            for (Read &r : reads) r.at += rounds * period;
            if (trace)
                traceline(*this, TraceIdle, "%lld rounds of %d reads passed over", static_cast<long long>(rounds), len);
        }
        return;
    }
}

}  // namespace vpc
