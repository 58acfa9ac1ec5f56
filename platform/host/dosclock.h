// The DOS clock of the host: the system clock in local time, or a virtual
// clock kept as an offset from it in a file. As on a PC, a reading
// advances only at the edges of the BIOS tick: it is the clock's time at
// the latest edge, so the program's sub-tick arithmetic holds.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/host/settings.h"
#include "platform/host/timebase.h"
#include "platform/platform.h"

namespace host {

class DosClock {
public:
    DosClock(const Settings &settings, const TickGrid &grid);
    // What keeps the clock from starting (an offset file that cannot be
    // read); empty when it is fine.
    const std::string &problem() const { return problem_; }

    Nanos utcat(Nanos mono) const;  // the clock's time, Unix nanoseconds

    // Reading at tick edge `tick`. The date is the host's, always right; the
    // read takes the midnight flag all the same, as DOS's clock read does.
    void time(std::int64_t tick, DosTime *t);
    void date(std::int64_t tick, DosDate *d);
    // 00h set, FFh refused. Where the local time comes twice, the reading
    // `off` seconds east of UTC, else the one nearest the clock's own.
    std::uint8_t settime(const DosTime *t, std::optional<long> off = {});
    std::uint8_t setdate(const DosDate *d, std::optional<long> off = {});

    // The BIOS tick count since midnight at edge `tick`, with the midnight
    // flag that reading clears.
    std::uint32_t ticks(std::int64_t tick, std::uint8_t *midnight);
    // A flag that a program took and hands back: set again until the next read.
    void flagback(std::uint8_t flag);

private:
    const std::tm &local(std::int64_t tick, int *hund);
    bool setto(Nanos target, Nanos mono);  // the clock reads `target` at `mono`

    const TickGrid &grid_;
    bool system_;
    std::string path_;
    Nanos offset_ = 0;
    WallMap wall_;
    std::string problem_;
    bool told_ = false;  // a failed write of the file was told
    std::int64_t cachedtick_ = -1;
    std::tm cachedtm_{};
    int cachedhund_ = 0;
    std::int64_t tick0_ = 0;   // ticks since midnight at the grid's origin
    std::int64_t lastday_ = 0;
    bool midnight_ = false;
};

}  // namespace host
