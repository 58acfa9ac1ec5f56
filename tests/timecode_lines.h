// Time-code lines as the service sends them, for the time-code, clock and
// rate tests.
#pragma once

#include <cstdio>
#include <string>

#include "config/config.h"

namespace tctest {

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

}  // namespace tctest
