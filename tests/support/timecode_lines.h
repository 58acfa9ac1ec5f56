// Time-code lines as the service sends them, for the time-code, clock and
// rate tests.
#pragma once

#include <cstdio>
#include <string>

#include "clock/clock.h"
#include "config/config.h"
#include "peer/calendar.h"
#include "timecode/compare.h"

namespace tctest {

// Days since 1970-01-01 of a civil (Gregorian) date.
inline long civildays(int y, int m, int d) { return static_cast<long>(peer::daysof(y, m, d)); }

struct Civil {
    int y, m, d, hh, mm, ss;
};

// The civil date and time of a count of seconds since 1970-01-01 00:00.
inline Civil civil(long secs)
{
    peer::Civil c = peer::civilof(secs);
    return {c.year, c.mon, c.day, c.hour, c.min, c.sec};
}

// "\r\nJJJJJ YY-MM-DD HH:MM:SS TT L H msADV UTC(VELM) *": the modified
// Julian day and the trailing fields carry no '-', as on the service.
inline std::string tcline(int yy, int mon, int day, int hour, int min, int sec, int code)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "\r\n50790 %02d-%02d-%02d %02d:%02d:%02d %02d 0 +.1 045.0 UTC(VELM) *", yy, mon,
                  day, hour, min, sec, code);
    return buf;
}

// Settings the decoder reads, on top of the built-in record.
inline void zone(int utcdif, int dsflag)
{
    cfg.utcdif = static_cast<int16_t>(utcdif);
    cfg.dsflag = static_cast<int16_t>(dsflag);
}

// The line of a local standard time at utcdif -7.
inline std::string velm(int yy, int mon, int day, int hour, int min, int sec)
{
    return tcline(yy, mon, day, hour + 7, min, sec, 0);
}

// Clock readings as diftim takes them: the DOS clock, read at the share f
// of its tick still to run (100: right at the tick edge).
inline ClockReading dos(int year, int mon, int day, int hour, int min, int sec, int hund, float f = 100.0f)
{
    ClockReading r{};
    r.t = {static_cast<uint8_t>(hour), static_cast<uint8_t>(min), static_cast<uint8_t>(sec),
           static_cast<uint8_t>(hund)};
    r.f = f;
    r.d = {static_cast<uint16_t>(year), static_cast<uint8_t>(mon), static_cast<uint8_t>(day), 0};
    return r;
}

inline uint8_t bcd(int n) { return tobcd(static_cast<int16_t>(n)); }

// ... and the real-time clock, its year within the century.
inline ClockReading withcmos(ClockReading r, int yy, int mon, int day, int hour, int min, int sec)
{
    r.rt = {bcd(hour), bcd(min), bcd(sec), 1};
    r.rd = {static_cast<uint8_t>(yy < 80 ? 0x20 : 0x19), bcd(yy), bcd(mon), bcd(day)};
    return r;
}

// ... or a real-time clock whose read the BIOS reported as failed.
inline ClockReading rtcfailed(ClockReading r)
{
    r.rtcfail = 1;
    return r;
}

// Pieces of the comparison report.
inline const std::string kFast = "\n Computer clock fast by ";
inline const std::string kSlow = "\n Computer clock slow by ";
inline const std::string kAgree = "\nClocks agree to within 1 computer clock tick.\n";
inline const std::string kCmos = "\n\nCompare time of CMOS (Battery-run) Clock with VELM.\n";
inline std::string ticks(int n) { return "\nDifference is " + std::to_string(n) + " computer clock tick(s). \n"; }

}  // namespace tctest
