// The machine's clocks: true time with the local rule, the BIOS tick
// counter with the DOS date and time kept from it, and the CMOS clock; and
// the DOS and BIOS services that read and set them.
#include <cmath>

#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

constexpr std::int64_t kHundPerDay = 8640000;

std::int64_t floordiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int32_t daysof(int y, int m, int d)
{
    y -= m <= 2;
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void dateof(std::int32_t z, int *y, int *m, int *d)
{
    z += 719468;
    int era = (z >= 0 ? z : z - 146096) / 146097;
    int doe = z - era * 146097;
    int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

int weekday(std::int32_t days) { return static_cast<int>(((days % 7) + 11) % 7); }  // 0 = Sunday

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthdays(int y, int m)
{
    static const int n[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : n[m - 1];
}

std::int32_t sundayfrom(std::int32_t day) { return day + (7 - weekday(day)) % 7; }

// US daylight saving, given local standard time as Unix-style seconds.
bool usdaylight(double standard)
{
    std::int64_t s = static_cast<std::int64_t>(std::floor(standard));
    int y, m, d;
    dateof(static_cast<std::int32_t>(floordiv(s, 86400)), &y, &m, &d);
    std::int32_t begin, end;  // days of the changes
    if (y >= 2007) {
        begin = sundayfrom(daysof(y, 3, 8));  // second Sunday of March
        end = sundayfrom(daysof(y, 11, 1));   // first Sunday of November
    } else {
        std::int32_t oct31 = daysof(y, 10, 31);
        end = oct31 - weekday(oct31);  // last Sunday of October
        if (y >= 1987) {
            begin = sundayfrom(daysof(y, 4, 1));  // first Sunday of April
        } else {
            std::int32_t apr30 = daysof(y, 4, 30);
            begin = apr30 - weekday(apr30);
        }
    }
    // 02:00 standard time on; 02:00 daylight time (01:00 standard) off.
    std::int64_t on = std::int64_t(begin) * 86400 + 2 * 3600;
    std::int64_t off = std::int64_t(end) * 86400 + 1 * 3600;
    return s >= on && s < off;
}

std::uint8_t bcd(int n) { return static_cast<std::uint8_t>((n / 10) << 4 | (n % 10)); }
int unbcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

double Core::localat(Nanos t) const
{
    double standard = setup.utc + double(t) * 1e-9 - setup.zonewest * 3600.0;
    return setup.usdst && usdaylight(standard) ? standard + 3600.0 : standard;
}

void Core::startclocks()
{
    double dos = localat(now) + setup.clockoffset;
    double day = std::floor(dos / 86400.0);
    dosday = static_cast<std::int32_t>(day);
    tick = Drifting{(dos - day * 86400.0) * kTicksPerDay / 86400.0, now, setup.clockppm, kTickHz};
    synctick();
    cmos = Drifting{localat(now) + setup.cmosoffset, now, setup.cmosppm, 1.0};
}

void Core::synctick()
{
    if (tick.ppm != setup.clockppm) tick.rebase(now, setup.clockppm);
    while (std::floor(tick.value(now)) >= kTicksPerDay) {
        tick.base -= kTicksPerDay;
        ++dosday;
        midnight = true;
    }
}

double Core::dosseconds()
{
    synctick();
    return dosday * 86400.0 + tick.value(now) * 86400.0 / kTicksPerDay;
}

double Core::cmosseconds()
{
    if (cmos.ppm != setup.cmosppm) cmos.rebase(now, setup.cmosppm);
    return cmos.value(now);
}

namespace {

std::uint32_t tickcount(Core &c)
{
    c.synctick();
    return static_cast<std::uint32_t>(std::floor(c.tick.value(c.now)));
}

// Gives the tick count a new whole part; the phase within the tick runs on.
void settick(Core &c, std::uint32_t whole)
{
    double v = c.tick.value(c.now);
    c.tick.base = whole + (v - std::floor(v));
    c.tick.at = c.now;
}

bool rtcfails(Core &c)
{
    c.spend(c.setup.bioscost);
    return c.setup.rtc != Setup::RtcOk;
}

}  // namespace

}  // namespace vpc

using vpc::Core;
using vpc::current;

// ---- INT 21h ------------------------------------------------------------------

void dosgetdate(DosDate *d)
{
    Core &c = current();
    c.spend(c.setup.doscost);
    c.synctick();
    int y, m, day;
    vpc::dateof(c.dosday, &y, &m, &day);
    d->year = static_cast<uint16_t>(y);
    d->mon = static_cast<uint8_t>(m);
    d->day = static_cast<uint8_t>(day);
    d->dow = static_cast<uint8_t>(vpc::weekday(c.dosday));
}

uint8_t dossetdate(const DosDate *d)
{
    Core &c = current();
    c.spend(c.setup.doscost);
    if (d->year < 1980 || d->year > 2099 || d->mon < 1 || d->mon > 12 || d->day < 1 ||
        d->day > vpc::monthdays(d->year, d->mon))
        return 0xFF;
    c.synctick();
    c.dosday = vpc::daysof(d->year, d->mon, d->day);
    return 0x00;
}

void dosgettime(DosTime *t)
{
    Core &c = current();
    c.spend(c.setup.doscost);
    // DOS keeps no time of its own: it scales the tick count to the day.
    std::int64_t h = std::int64_t(vpc::tickcount(c)) * vpc::kHundPerDay / vpc::kTicksPerDay;
    t->hund = static_cast<uint8_t>(h % 100);
    t->sec = static_cast<uint8_t>(h / 100 % 60);
    t->min = static_cast<uint8_t>(h / 6000 % 60);
    t->hour = static_cast<uint8_t>(h / 360000);
}

uint8_t dossettime(const DosTime *t)
{
    Core &c = current();
    c.spend(c.setup.doscost);
    if (t->hour > 23 || t->min > 59 || t->sec > 59 || t->hund > 99) return 0xFF;
    std::int64_t h = ((t->hour * 60 + t->min) * 60 + t->sec) * 100LL + t->hund;
    // DOS scales the time to ticks in integer arithmetic, cutting off the
    // fraction: the last tick edge at or before the time set. With the tick
    // phase running on, the clock is then right to within a tick either way
    // and right on average; a reading right after shows the tick edge, up to
    // 5 hundredths before the time set.
    std::int64_t whole = h * vpc::kTicksPerDay / vpc::kHundPerDay;
    c.synctick();
    vpc::settick(c, static_cast<std::uint32_t>(whole));
    c.midnight = false;
    return 0x00;
}

// ---- INT 1Ah ------------------------------------------------------------------

uint32_t biosticks(uint8_t *midnight)
{
    Core &c = current();
    c.spend(c.setup.bioscost);
    std::uint32_t n = vpc::tickcount(c);
    if (midnight) *midnight = c.midnight ? 1 : 0;
    c.midnight = false;
    return n;
}

uint8_t rtcgettime(RtcTime *t)
{
    Core &c = current();
    if (vpc::rtcfails(c)) return 1;
    std::int64_t s = static_cast<std::int64_t>(std::floor(c.cmosseconds()));
    std::int64_t sod = s - vpc::floordiv(s, 86400) * 86400;
    t->hour = vpc::bcd(static_cast<int>(sod / 3600));
    t->min = vpc::bcd(static_cast<int>(sod / 60 % 60));
    t->sec = vpc::bcd(static_cast<int>(sod % 60));
    t->dst = c.cmosdst;
    return 0;
}

uint8_t rtcsettime(const RtcTime *t)
{
    Core &c = current();
    if (vpc::rtcfails(c)) return 1;
    double v = c.cmosseconds();
    double s = std::floor(v);
    double day = std::floor(s / 86400.0);
    int sod = vpc::unbcd(t->hour) * 3600 + vpc::unbcd(t->min) * 60 + vpc::unbcd(t->sec);
    c.cmos.base = day * 86400.0 + sod + (v - s);  // the divider chain runs on
    c.cmos.at = c.now;
    c.cmosdst = t->dst;
    return 0;
}

uint8_t rtcgetdate(RtcDate *d)
{
    Core &c = current();
    if (vpc::rtcfails(c)) return 1;
    std::int64_t s = static_cast<std::int64_t>(std::floor(c.cmosseconds()));
    int y, m, day;
    vpc::dateof(static_cast<std::int32_t>(vpc::floordiv(s, 86400)), &y, &m, &day);
    d->century = vpc::bcd(y / 100);
    d->year = vpc::bcd(y % 100);
    d->mon = vpc::bcd(m);
    d->day = vpc::bcd(day);
    return 0;
}

uint8_t rtcsetdate(const RtcDate *d)
{
    Core &c = current();
    if (vpc::rtcfails(c)) return 1;
    double v = c.cmosseconds();
    double day = std::floor(v / 86400.0);
    int y = vpc::unbcd(d->century) * 100 + vpc::unbcd(d->year);
    c.cmos.base = vpc::daysof(y, vpc::unbcd(d->mon), vpc::unbcd(d->day)) * 86400.0 + (v - day * 86400.0);
    c.cmos.at = c.now;
    return 0;
}
