#include "platform/host/timebase.h"

#include <ctime>

namespace host {

namespace {

Nanos readclock(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return Nanos(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

// Nanoseconds per tick as the exact fraction kPitDiv * 1e9 / kPitHz.
constexpr __int128 kTickNum = __int128(kPitDiv) * kNsPerSec;

// Smallest integer not below a / b, for a >= 0 and b > 0.
__int128 ceildiv(__int128 a, __int128 b) { return (a + b - 1) / b; }

}  // namespace

Nanos monotonow() { return readclock(CLOCK_MONOTONIC); }
Nanos realnow() { return readclock(CLOCK_REALTIME); }

std::int64_t TickGrid::tickat(Nanos m) const
{
    if (m <= origin_) return 0;
    return static_cast<std::int64_t>(__int128(m - origin_) * kPitHz / kTickNum);
}

Nanos TickGrid::edge(std::int64_t k) const
{
    return origin_ + static_cast<Nanos>(ceildiv(__int128(k) * kTickNum, kPitHz));
}

Nanos TickGrid::nextslice(Nanos m, std::int64_t slices) const
{
    __int128 j = m < origin_ ? 0 : __int128(m - origin_) * kPitHz * slices / kTickNum + 1;
    return origin_ + static_cast<Nanos>(ceildiv(j * kTickNum, __int128(kPitHz) * slices));
}

void WallMap::rederive()
{
    // The wall clock read between two monotonic readings: take the middle.
    Nanos m1 = monotonow();
    Nanos w = realnow();
    Nanos m2 = monotonow();
    mono_ = m1 + (m2 - m1) / 2;
    wall_ = w;
}

}  // namespace host
