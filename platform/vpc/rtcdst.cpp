// The real-time clock's own daylight-saving steps, with the option bit set
// (bit 0 of the byte INT 1Ah 03h writes): on the last Sunday in April it
// goes from 01:59:59 to 03:00:00, on the last Sunday in October the first
// time from 01:59:59 to 01:00:00. The dates are built into the chip and
// follow no zone's rule.
#include <cmath>

#include "peer/calendar.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

// The last Sunday of a month, in days since 1970-01-01.
std::int64_t lastsunday(int year, int mon)
{
    std::int64_t last = peer::daysof(mon == 12 ? year + 1 : year, mon == 12 ? 1 : mon + 1, 1) - 1;
    return last - peer::weekday(last);
}

// When the chip would show 02:00:00 on a day: the moment of its step.
double stepat(std::int64_t day) { return double(day) * 86400.0 + 2 * 3600.0; }

}  // namespace

void Core::cmossteps()
{
    double v = cmos.value(now);
    while (cmosdst & 1) {
        int year = peer::civilof(static_cast<std::int64_t>(std::floor(cmosseen))).year;
        std::int64_t spring = lastsunday(year, 4), fall = lastsunday(year, 10);
        bool back = false;
        std::int64_t day = lastsunday(year + 1, 4);
        if (stepat(spring) > cmosseen) {
            day = spring;
        } else if (stepat(fall) > cmosseen && cmosbackday != fall) {
            day = fall;
            back = true;
        }
        if (stepat(day) > v) break;
        cmos.base += back ? -3600.0 : 3600.0;
        if (back) cmosbackday = day;
        cmosseen = stepat(day) + (back ? -3600.0 : 3600.0);
        v = cmos.value(now);
    }
    cmosseen = v;
}

void Core::cmosset(double value)
{
    cmos.base = value;
    cmos.at = now;
    cmosseen = value;
}

}  // namespace vpc
