/*
 * Turns civil date and time fields into time_t and back, in UTC or in the host's zone, and maps
 * the RTC's fields to local time. The steps pass through std::tm, where years count from 1900 and
 * months from 0. An RTC that keeps local time has its fields passed on unchanged; otherwise they
 * go by way of a time_t. The conversions take fields as they come: ranges are checked only in
 * civilvalid and bcdvalue.
 */
#include "platform/host/rtcconv.h"

#include <cmath>
#include <sstream>

namespace host {

Civil tmcivil(const std::tm &tm)
{
    // A leap second's 60 is held at 59, the most civilvalid accepts.
    return Civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec};
}

std::tm civiltm(const Civil &c)
{
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.mon - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.min;
    tm.tm_sec = c.sec;
    // Negative makes mktime work out daylight saving from the zone's rules; 0 would claim standard
    // time in summer too.
    tm.tm_isdst = -1;
    return tm;
}

Civil utccivil(std::time_t t)
{
    std::tm tm;
    gmtime_r(&t, &tm);
    return tmcivil(tm);
}

Civil localcivil(std::time_t t)
{
    std::tm tm;
    localtime_r(&t, &tm);
    return tmcivil(tm);
}

std::time_t civilutc(const Civil &c)
{
    std::tm tm = civiltm(c);
    return timegm(&tm);
}

std::time_t civillocal(const Civil &c)
{
    std::tm tm = civiltm(c);
    return std::mktime(&tm);
}

std::time_t civillocal(const Civil &c, std::optional<long> off, std::time_t near)
{
    std::time_t guess = civillocal(c);
    // Every reading lies within two hours of the zone's guess; one that
    // reads back as c is a reading of it.
    std::time_t best = guess;
    bool found = false;
    for (int k = -4; k <= 4; ++k) {
        // Half-hour steps from -7200 to +7200 seconds, so a zone that shifts by 30 minutes is
        // covered as well as one that shifts by 60.
        std::time_t t = guess + k * 1800;
        std::tm tm;
        localtime_r(&t, &tm);
        Civil back = tmcivil(tm);
        if (back.year != c.year || back.mon != c.mon || back.day != c.day || back.hour != c.hour ||
            back.min != c.min || back.sec != c.sec)
            continue;
        if (off && tm.tm_gmtoff == *off) return t;
        // Strictly less, so of two readings equally near the earlier one stays.
        if (!found || std::abs(double(t - near)) < std::abs(double(best - near))) best = t;
        found = true;
    }
    return best;  // none: in the hour that spring skips, as the zone takes it
}

Civil rtctolocal(const Civil &rtc, bool rtclocal) { return rtclocal ? rtc : localcivil(civilutc(rtc)); }

Civil localtortc(const Civil &local, bool rtclocal, std::optional<long> off, std::time_t near)
{
    return rtclocal ? local : utccivil(civillocal(local, off, near));
}

bool adjtimelocal(const std::string &text)
{
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i)
        if (i == 2) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            return line == "LOCAL";
        }
    return false;
}

int bcdvalue(std::uint8_t b, int lo, int hi)
{
    int tens = b >> 4, units = b & 0x0F;
    // 0x59 gives 59, while 0x5A has no decimal units digit and gives -1.
    if (tens > 9 || units > 9) return -1;
    int v = tens * 10 + units;
    return v < lo || v > hi ? -1 : v;
}

std::uint8_t bcdbyte(int n) { return static_cast<std::uint8_t>((n / 10) << 4 | (n % 10)); }

bool civilvalid(const Civil &c)
{
    static constexpr int days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested first, as it indexes the table.
    if (c.mon < 1 || c.mon > 12 || c.day < 1 || c.day > days[c.mon - 1]) return false;
    bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
    if (c.mon == 2 && c.day == 29 && !leap) return false;
    return c.hour >= 0 && c.hour < 24 && c.min >= 0 && c.min < 60 && c.sec >= 0 && c.sec < 60;
}

}  // namespace host
