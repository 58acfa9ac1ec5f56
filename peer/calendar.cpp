#include "peer/calendar.h"

#include "peer/service.h"

namespace peer {

namespace {

// The first Sunday on or after a day.
std::int64_t sundayfrom(std::int64_t days) { return days + (7 - weekday(days)) % 7; }

// The last Sunday on or before a day.
std::int64_t sundaybefore(std::int64_t days) { return days - weekday(days); }

}  // namespace

// Proleptic Gregorian calendar, counted in 400-year eras from 0000-03-01.
std::int64_t daysof(int year, int mon, int day)
{
    std::int64_t y = year - (mon <= 2);
    std::int64_t era = floordiv(y, 400);
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (mon > 2 ? mon - 3 : mon + 9) + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Civil civilof(std::int64_t unixsec)
{
    std::int64_t days = floordiv(unixsec, 86400);
    std::int64_t sod = unixsec - days * 86400;
    std::int64_t z = days + 719468;
    std::int64_t era = floordiv(z, 146097);
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.mon = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(yoe + era * 400 + (c.mon <= 2));
    c.hour = static_cast<int>(sod / 3600);
    c.min = static_cast<int>(sod / 60 % 60);
    c.sec = static_cast<int>(sod % 60);
    return c;
}

int weekday(std::int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

DstDays usdst(int year)
{
    if (year >= 2007)
        return {sundayfrom(daysof(year, 3, 8)),   // second Sunday of March
                sundayfrom(daysof(year, 11, 1)),  // first Sunday of November
                3, 11};
    return {year >= 1987 ? sundayfrom(daysof(year, 4, 1))      // first Sunday of April
                         : sundaybefore(daysof(year, 4, 30)),  // last Sunday of April
            sundaybefore(daysof(year, 10, 31)),                // last Sunday of October
            4, 10};
}

// The code counts the days down to each change within the month of the
// change: to 51 on the day daylight time begins, to 1 on the day it ends.
int dstcode(int year, int mon, int day)
{
    DstDays c = usdst(year);
    std::int64_t d = daysof(year, mon, day);
    if (mon < c.beginmon || mon > c.endmon) return 0;
    if (mon > c.beginmon && mon < c.endmon) return 50;
    if (mon == c.beginmon) return d <= c.begin ? static_cast<int>(51 + (c.begin - d)) : 50;
    return d <= c.end ? static_cast<int>(1 + (c.end - d)) : 0;
}

}  // namespace peer
