// The host's time base: the monotonic clock, the grid of BIOS tick edges
// laid on it, and the wall clock as seen from it.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace host {

using Nanos = std::int64_t;
constexpr Nanos kNsPerSec = 1000000000;

Nanos monotonow();  // CLOCK_MONOTONIC
Nanos realnow();    // CLOCK_REALTIME, Unix nanoseconds

using pc::kPitDiv;
using pc::kPitHz;
// A status read that finds nothing new waits up to the next boundary of
// a grid of equal slices laid on the ticks. A loop that reads nothing but
// the tick count (timing within a tick) waits fine slices of about 286 us,
// so it still resolves half a percent of a tick, and so does a status
// read while the transmitter is busy. Other polls can only act on a
// received character or a tick edge, so they wait coarse slices of a
// whole tick: about 18 wake-ups a second, since each costs processor time.
// Every wait also ends at once on a received character, and exactly at a
// tick edge, which is a boundary of both grids.
constexpr std::int64_t kFineSlices = 192;
constexpr std::int64_t kCoarseSlices = 1;

// Tick edges on the monotonic clock: edge k falls at origin + k ticks.
class TickGrid {
public:
    explicit TickGrid(Nanos origin) : origin_(origin) {}
    std::int64_t tickat(Nanos m) const;   // edges passed since the origin
    Nanos edge(std::int64_t k) const;     // monotonic time of edge k
    // The first boundary after m of the grid of `slices` slices a tick.
    Nanos nextslice(Nanos m, std::int64_t slices) const;
    Nanos origin() const { return origin_; }

private:
    Nanos origin_;
};

// The wall clock as a fixed offset from the monotonic clock, taken once
// and again only after the wall clock was set, so that readings between
// tick edges stay in step with the grid.
class WallMap {
public:
    WallMap() { rederive(); }
    void rederive();
    Nanos wallat(Nanos mono) const { return wall_ + (mono - mono_); }

private:
    Nanos mono_ = 0, wall_ = 0;
};

}  // namespace host
