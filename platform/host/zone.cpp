#include "platform/host/zone.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace host {

namespace {

long offsetat(int year, int mon)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    std::time_t t = timegm(&tm);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

// "UTC-7", "UTC+0", "UTC+5:30".
std::string utcname(long off)
{
    long a = off < 0 ? -off : off;
    char buf[32];
    if (a % 3600)
        std::snprintf(buf, sizeof buf, "UTC%c%ld:%02ld", off < 0 ? '-' : '+', a / 3600, a % 3600 / 60);
    else
        std::snprintf(buf, sizeof buf, "UTC%c%ld", off < 0 ? '-' : '+', a / 3600);
    return buf;
}

// A TZ value for the program's local time. The service's daylight-saving
// codes follow the US rule, so that is the rule given.
std::string tzfor(int utcdif, bool dst)
{
    char buf[64];
    int a = utcdif < 0 ? -utcdif : utcdif;
    char sign = utcdif < 0 ? '-' : '+';
    // POSIX counts the offset westward: the sign turns round.
    int n = std::snprintf(buf, sizeof buf, "<%c%02d>%d", sign, a, -utcdif);
    if (dst) {
        int d = utcdif + 1;
        int ad = d < 0 ? -d : d;
        std::snprintf(buf + n, sizeof buf - n, "<%c%02d>,M3.2.0,M11.1.0", d < 0 ? '-' : '+', ad);
    }
    return buf;
}

const char *with(bool dst) { return dst ? "with daylight saving" : "without daylight saving"; }

}  // namespace

ZoneRule zonerule(int year)
{
    long jan = offsetat(year, 1), jul = offsetat(year, 7);
    return ZoneRule{jan < jul ? jan : jul, jan != jul};
}

std::string zonemismatch(int utcdif, int dsflag, int year)
{
    ZoneRule z = zonerule(year);
    bool dst = dsflag != 0;
    if (z.stdoff == long(utcdif) * 3600 && z.dst == dst) return "";
    const char *tz = std::getenv("TZ");
    std::string zone = tz ? "TZ=" + std::string(tz) : std::string("the host's time zone (/etc/localtime)");
    std::string text = "the configuration keeps local time at " + utcname(long(utcdif) * 3600) + " " + with(dst) +
                       ", " + zone + " at " + utcname(z.stdoff) + " " + with(z.dst) + " in " +
                       std::to_string(year) + ". Set TZ=" + tzfor(utcdif, dst);
    if (z.stdoff % 3600 == 0)
        text += ", or in krondal.cfg the UTC difference " + std::to_string(z.stdoff / 3600) +
                " and the daylight-saving flag " + (z.dst ? "1" : "0");
    return text + ".";
}

bool ZoneGuard::allows(Clock clock, bool real)
{
    if (mismatch_.empty()) return true;
    unsigned bit = !real ? 1u : clock == Clock::dos ? 2u : 4u;
    if (!(told_ & bit)) {
        told_ |= bit;
        const char *what = !real ? "warning" : clock == Clock::dos ? "the system clock is not set" : "the RTC is not set";
        std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what, mismatch_.c_str());
    }
    return !real;
}

}  // namespace host
