// Civil dates of UTC seconds and the US daylight-saving rule: for the
// service's time-code lines and the virtual PC's local time.
#pragma once

#include <cstdint>

namespace peer {

struct Civil {
    int year, mon, day, hour, min, sec;
};

constexpr std::int64_t floordiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

std::int64_t daysof(int year, int mon, int day);  // days since 1970-01-01
Civil civilof(std::int64_t unixsec);              // UTC date and time of a Unix second
int weekday(std::int64_t days);                   // 0 = Sunday
constexpr std::int64_t kMjdEpoch = 40587;         // modified Julian day of 1970-01-01

// The days on which US daylight saving time begins and ends in a year, by
// the rule in force that year, and their months.
struct DstDays {
    std::int64_t begin, end;
    int beginmon, endmon;
};
DstDays usdst(int year);

}  // namespace peer
