#include "platform/host/zone.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace host {

namespace {

long hostoffset(std::time_t utc)
{
    std::tm local{};
    localtime_r(&utc, &local);
    return local.tm_gmtoff;
}

long offsetat(int year, int mon) { return hostoffset(civilutc(Civil{year, mon, 15, 12, 0, 0})); }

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

// The day of month of the n-th Sunday of a month.
int sunday(int year, int mon, int n)
{
    std::tm tm = civiltm(Civil{year, mon, 1, 12, 0, 0});
    timegm(&tm);
    return 1 + (7 - tm.tm_wday) % 7 + 7 * (n - 1);
}

}  // namespace

ZoneRule zonerule(int year)
{
    long jan = offsetat(year, 1), jul = offsetat(year, 7);
    return ZoneRule{jan < jul ? jan : jul, jan != jul};
}

long usoffset(long stdoff, bool dst, std::time_t utc)
{
    if (!dst) return stdoff;
    int year = utccivil(utc + stdoff).year;
    std::time_t start = civilutc(Civil{year, 3, sunday(year, 3, 2), 2, 0, 0}) - stdoff;
    std::time_t end = civilutc(Civil{year, 11, sunday(year, 11, 1), 1, 0, 0}) - stdoff;
    return utc >= start && utc < end ? stdoff + 3600 : stdoff;
}

namespace {

// Whether the host zone keeps rule z on the US dates all through `year`:
// each day at noon UTC, and on both sides of each change.
bool keeps(const ZoneRule &z, int year)
{
    std::time_t from = civilutc(Civil{year, 1, 1, 12, 0, 0});
    std::time_t to = civilutc(Civil{year + 1, 1, 1, 0, 0, 0});
    for (std::time_t t = from; t < to; t += 86400)
        if (hostoffset(t) != usoffset(z.stdoff, z.dst, t)) return false;
    if (!z.dst) return true;
    std::time_t changes[2] = {civilutc(Civil{year, 3, sunday(year, 3, 2), 2, 0, 0}) - z.stdoff,
                              civilutc(Civil{year, 11, sunday(year, 11, 1), 1, 0, 0}) - z.stdoff};
    for (std::time_t c : changes)
        for (std::time_t t : {c - 1, c})
            if (hostoffset(t) != usoffset(z.stdoff, z.dst, t)) return false;
    return true;
}

}  // namespace

std::string zonemismatch(int utcdif, int dsflag, long progoff, std::time_t utc)
{
    long hostoff = hostoffset(utc);
    if (hostoff == progoff) return "";
    bool dst = dsflag != 0;
    Civil u = utccivil(utc);
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d UTC", u.year, u.mon, u.day, u.hour, u.min);
    const char *tz = std::getenv("TZ");
    std::string zone = tz ? "TZ=" + std::string(tz) : std::string("the host's time zone (/etc/localtime)");
    std::string text = "the configuration keeps local time at " + utcname(long(utcdif) * 3600) + " " + with(dst) +
                       ", at " + utcname(progoff) + " on " + when + "; " + zone + " at " + utcname(hostoff) +
                       " then. Set TZ=" + tzfor(utcdif, dst);
    // krondal.cfg mends it only when the zone keeps, all the year, a local
    // time that the configuration can hold.
    ZoneRule z = zonerule(u.year);
    if (z.stdoff % 3600 == 0 && keeps(z, u.year))
        text += ", or in krondal.cfg the UTC difference " + std::to_string(z.stdoff / 3600) +
                " and the daylight-saving flag " + (z.dst ? "1" : "0");
    return text + ".";
}

void ZoneGuard::expect(int utcdif, int dsflag, long progoff, const Civil &local)
{
    offset_ = progoff;
    mismatch_ = zonemismatch(utcdif, dsflag, progoff, civilutc(local) - progoff);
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
