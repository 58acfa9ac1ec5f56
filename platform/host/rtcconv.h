// The real-time clock as the program sees it, in local time, and as Linux
// keeps it: normally in UTC, in local time when the host's adjustment file
// says so. Conversions both ways and the packed-BCD fields of INT 1Ah.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace host {

struct Civil {
    int year = 1970, mon = 1, day = 1;  // full year, 1..12, 1..31
    int hour = 0, min = 0, sec = 0;
};

Civil tmcivil(const std::tm &tm);
std::tm civiltm(const Civil &c);  // daylight saving left to the zone
Civil utccivil(std::time_t t);
Civil localcivil(std::time_t t);     // in the host's time zone
std::time_t civilutc(const Civil &c);
std::time_t civillocal(const Civil &c);
// civillocal where the zone's clocks go back and the local time comes
// twice: the reading `off` seconds east of UTC when it is one of them,
// else the one nearest `near`.
std::time_t civillocal(const Civil &c, std::optional<long> off, std::time_t near);

// What the RTC's registers say, as local time; and the registers for a
// local time. rtclocal: the RTC keeps local time.
Civil rtctolocal(const Civil &rtc, bool rtclocal);
Civil localtortc(const Civil &local, bool rtclocal, std::optional<long> off = {}, std::time_t near = 0);

// True when the text of /etc/adjtime says the RTC keeps local time (its
// third line is LOCAL); UTC otherwise, as hwclock assumes.
bool adjtimelocal(const std::string &text);

// A packed-BCD byte's value when both digits are decimal and it lies in
// lo..hi; -1 otherwise.
int bcdvalue(std::uint8_t b, int lo, int hi);
std::uint8_t bcdbyte(int n);  // 0..99
bool civilvalid(const Civil &c);

}  // namespace host
