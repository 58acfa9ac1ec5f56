// The machine's clocks: true time with the local rule, the BIOS tick
// counter with the DOS date and time kept from it, and the CMOS clock; and
// the DOS and BIOS services that read and set them.
#include <algorithm>
#include <cmath>

#include "peer/calendar.h"
#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

constexpr std::int64_t kHundPerDay = 8640000;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthdays(int y, int m)
{
    static const int n[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : n[m - 1];
}

std::uint8_t bcd(int n) { return static_cast<std::uint8_t>((n / 10) << 4 | (n % 10)); }
int unbcd(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

// US daylight saving, given local standard time as Unix-style seconds. The
// year's changes are kept: the machine and its watchers ask very often.
bool Core::usdaylight(double standard) const
{
    std::int64_t s = static_cast<std::int64_t>(std::floor(standard));
    if (s < dst.from || s >= dst.to) {
        int year = peer::civilof(s).year;
        peer::DstDays c = peer::usdst(year);
        // 02:00 standard time on; 02:00 daylight time (01:00 standard) off.
        dst = Dst{peer::daysof(year, 1, 1) * 86400, peer::daysof(year + 1, 1, 1) * 86400,
                  c.begin * 86400 + 2 * 3600, c.end * 86400 + 1 * 3600};
    }
    return s >= dst.on && s < dst.off;
}

double Core::localat(Nanos t) const
{
    double standard = setup.utc + double(t) * 1e-9 - setup.zonewest * 3600.0;
    return setup.usdst && usdaylight(standard) ? standard + 3600.0 : standard;
}

double WholeSpan::take(const Drifting &d, Nanos t)
{
    double v = d.value(t);
    double k = std::floor(v);
    of = d;
    from = until = t;
    whole = k;
    // Each factor of the value's rate positive: it grows with the time.
    double rate = 1 + d.ppm * 1e-6;
    if (d.unitsps > 0 && rate > 0) {
        double ns = (k + 1 - v) / (1e-9 * d.unitsps * rate);  // to the next whole number, about
        Nanos edge = t + static_cast<Nanos>(std::min(ns, 1e12)) - 1000;
        if (edge > t && std::floor(d.value(edge)) == k) until = edge;
    }
    return whole;
}

std::uint32_t Core::tickcountnew()
{
    synctick();
    return static_cast<std::uint32_t>(tickspan.holds(tick, now) ? tickspan.whole : tickspan.take(tick, now));
}

void Core::startclocks()
{
    double dos = localat(now) + setup.clockoffset;
    double day = std::floor(dos / 86400.0);
    dosday = static_cast<std::int32_t>(day);
    tick = Drifting{(dos - day * 86400.0) * kTicksPerDay / 86400.0, now, setup.clockppm, kTickHz};
    synctick();
    cmos = Drifting{localat(now) + setup.cmosoffset, now, setup.cmosppm, 1.0};
    cmosdst = setup.rtcdst & 1;
    cmosseen = cmos.value(now);
}

void Core::rollover()
{
    if (tick.ppm != setup.clockppm) tick.rebase(now, setup.clockppm);
    while (std::floor(tick.value(now)) >= kTicksPerDay) {
        tick.base -= kTicksPerDay;
        midnight = true;
    }
}

// DOS keeps its date apart from the BIOS and learns of midnight only from
// the flag of INT 1Ah 00h, which its clock read takes: a program that takes
// the flag first and keeps it leaves DOS a day behind.
void Core::dosread()
{
    synctick();
    if (midnight) {
        ++dosday;
        midnight = false;
    }
}

double Core::dosseconds()
{
    synctick();
    return (dosday + (midnight ? 1 : 0)) * 86400.0 + tick.value(now) * 86400.0 / kTicksPerDay;
}

double Core::cmosseconds()
{
    if (cmos.ppm != setup.cmosppm) cmos.rebase(now, setup.cmosppm);
    cmossteps();
    return cmos.value(now);
}

namespace {

// Gives the tick count a new whole part; the phase within the tick runs on.
void settick(Core &c, std::uint32_t whole)
{
    double v = c.tick.value(c.now);
    c.tick.base = whole + (v - std::floor(v));
    c.tick.at = c.now;
}

// The CMOS clock's date and time, to the second.
peer::Civil cmoscivil(Core &c) { return peer::civilof(static_cast<std::int64_t>(std::floor(c.cmosseconds()))); }

bool rtcrunning(const Core &c)
{
    return c.setup.rtc == Setup::RtcOk || (c.setup.rtc == Setup::RtcCarry && c.rtcstarted);
}

// A read of a clock that is not running, or of none, fails with the carry.
bool rtcfails(Core &c, const char *fn)
{
    c.call(c.setup.bioscost);
    bool fails = !rtcrunning(c);
    if (c.trace && fails) [[unlikely]]
        traceline(c, TraceClock, "%s -> CF 1 (%s)", fn, c.setup.rtc == Setup::RtcNone ? "no clock" : "not running");
    return fails;
}

// A set fails only without a clock: on one that is not running the BIOS
// starts it first, as the AT BIOS does.
bool rtcsetfails(Core &c)
{
    c.call(c.setup.bioscost);
    if (c.setup.rtc == Setup::RtcNone) return true;
    if (!c.setup.rtcignoresets) c.rtcstarted = true;
    return false;
}

// DOS 3.3 and later pass a set of their date or time on to the real-time
// clock (the CLOCK$ driver writes date and time together through INT 1Ah
// 03h and 05h, the daylight-saving option off): the clock gets what DOS now
// holds, to the second. `withtime` false: the date alone.
void cmosfromdos(Core &c, bool withtime = true)
{
    if (!c.setup.dossetscmos) return;
    std::int64_t h = std::int64_t(c.tickcount()) * kHundPerDay / kTicksPerDay;
    peer::Civil d = peer::civilof(std::int64_t(c.dosday) * 86400);
    RtcTime t{bcd(int(h / 360000)), bcd(int(h / 6000 % 60)), bcd(int(h / 100 % 60)), 0};
    RtcDate dt{bcd(d.year / 100), bcd(d.year % 100), bcd(d.mon), bcd(d.day)};
    c.dosinside = true;
    if (withtime) rtcsettime(&t);
    rtcsetdate(&dt);
    c.dosinside = false;
}

// FreeDOS's date set: the date goes to the CMOS clock, and the DOS time is
// then taken again from the CMOS clock, cut to its second and scaled to
// ticks as a time set scales it.
void dosfromcmos(Core &c)
{
    cmosfromdos(c, false);
    if (!rtcrunning(c)) return;
    double v = c.cmosseconds();
    std::int64_t sod = static_cast<std::int64_t>(std::floor(v)) % 86400;
    if (sod < 0) sod += 86400;
    settick(c, static_cast<std::uint32_t>(sod * 100 * kTicksPerDay / kHundPerDay));
    c.midnight = false;
}

// Tells the watcher of the program's sets what was set now, and gives back
// the set's status.
std::uint8_t noted(Core &c, ClockSet::Kind kind, int a, int b, int d, int e, std::uint8_t status)
{
    if (c.setwatch && !c.dosinside) c.setwatch(ClockSet{kind, c.now, {a, b, d, e}, status});
    if (c.trace) [[unlikely]] traceset(c, ClockSet{kind, c.now, {a, b, d, e}, status});
    return status;
}

}  // namespace

}  // namespace vpc

using vpc::Core;
using vpc::current;

// ---- INT 21h ------------------------------------------------------------------

void dosgetdate(DosDate *d)
{
    Core &c = current();
    c.call(c.setup.doscost);
    c.dosread();
    peer::Civil date = peer::civilof(std::int64_t(c.dosday) * 86400);
    d->year = static_cast<uint16_t>(date.year);
    d->mon = static_cast<uint8_t>(date.mon);
    d->day = static_cast<uint8_t>(date.day);
    d->dow = static_cast<uint8_t>(peer::weekday(c.dosday));
    c.watched(Core::PollDosDate, 0, static_cast<std::uint32_t>(c.dosday));
}

uint8_t dossetdate(const DosDate *d)
{
    Core &c = current();
    c.call(c.setup.doscost);
    auto status = [&](std::uint8_t al) { return vpc::noted(c, vpc::ClockSet::DosDate, d->year, d->mon, d->day, 0, al); };
    if (d->year < 1980 || d->year > 2099 || d->mon < 1 || d->mon > 12 || d->day < 1 ||
        d->day > vpc::monthdays(d->year, d->mon))
        return status(0xFF);
    c.dosread();
    c.dosday = static_cast<std::int32_t>(peer::daysof(d->year, d->mon, d->day));
    if (c.setup.dosdatereloads)
        vpc::dosfromcmos(c);
    else
        vpc::cmosfromdos(c);
    return status(0x00);
}

void dosgettime(DosTime *t)
{
    Core &c = current();
    c.call(c.setup.doscost);
    c.dosread();
    // DOS keeps no time of its own: it scales the tick count to the day.
    std::int64_t h = std::int64_t(c.tickcount()) * vpc::kHundPerDay / vpc::kTicksPerDay;
    t->hund = static_cast<uint8_t>(h % 100);
    t->sec = static_cast<uint8_t>(h / 100 % 60);
    t->min = static_cast<uint8_t>(h / 6000 % 60);
    t->hour = static_cast<uint8_t>(h / 360000);
    c.watched(Core::PollDosTime, 0, static_cast<std::uint32_t>(h));
}

uint8_t dossettime(const DosTime *t)
{
    Core &c = current();
    c.call(c.setup.doscost);
    auto status = [&](std::uint8_t al) {
        return vpc::noted(c, vpc::ClockSet::DosTime, t->hour, t->min, t->sec, t->hund, al);
    };
    if (t->hour > 23 || t->min > 59 || t->sec > 59 || t->hund > 99) return status(0xFF);
    if (c.setup.dosignoresets) return status(0x00);
    std::int64_t h = ((t->hour * 60 + t->min) * 60 + t->sec) * 100LL + t->hund;
    // DOS scales the time to ticks in integer arithmetic, cutting off the
    // fraction: the last tick edge at or before the time set. With the tick
    // phase running on, the clock is then right to within a tick either way
    // and right on average; a reading right after shows the tick edge, up to
    // 5 hundredths before the time set.
    std::int64_t whole = h * vpc::kTicksPerDay / vpc::kHundPerDay;
    c.dosread();  // DOS rewrites its whole clock record: the date it has read, the new time
    vpc::settick(c, static_cast<std::uint32_t>(whole));
    c.midnight = false;  // INT 1Ah 01h clears the flag
    vpc::cmosfromdos(c);
    return status(0x00);
}

// A PC keeps no time zone: its clocks take whatever local time they are given.
void pczone(int16_t, int16_t, int16_t, const DosDate *, const DosTime *) {}

// ---- INT 1Ah ------------------------------------------------------------------

uint32_t biosticks(uint8_t *midnight)
{
    Core &c = current();
    c.call(c.setup.bioscost);
    std::uint32_t n = c.tickcount();
    bool flag = c.midnight;
    if (midnight) *midnight = flag ? 1 : 0;
    c.midnight = false;
    c.watched(Core::PollTicks, 0, n | (flag ? 0x80000000u : 0));  // counts stay below 2^21
    return n;
}

void biosmidnight(uint8_t flag)
{
    Core &c = current();
    c.call(c.setup.portcost);  // one byte written to the BIOS data area
    if (flag) c.midnight = true;
    c.watched(Core::PollMidnight, flag, 0);
}

uint8_t rtcgettime(RtcTime *t)
{
    Core &c = current();
    if (vpc::rtcfails(c, "02h get RTC time")) return 1;
    peer::Civil now = vpc::cmoscivil(c);
    t->hour = vpc::bcd(now.hour);
    t->min = vpc::bcd(now.min);
    t->sec = vpc::bcd(now.sec);
    t->dst = c.cmosdst;
    if (c.trace) [[unlikely]]
        vpc::traceline(c, vpc::TraceClock, "02h get RTC time -> %02X:%02X:%02X dst %u CF 0", t->hour, t->min, t->sec,
                       t->dst);
    return 0;
}

uint8_t rtcsettime(const RtcTime *t)
{
    Core &c = current();
    auto status = [&](std::uint8_t carry) {
        return vpc::noted(c, vpc::ClockSet::RtcTime, vpc::unbcd(t->hour), vpc::unbcd(t->min), vpc::unbcd(t->sec),
                          t->dst, carry);
    };
    if (vpc::rtcsetfails(c)) return status(1);
    if (c.setup.rtcignoresets) return status(0);
    double v = c.cmosseconds();
    double s = std::floor(v);
    double day = std::floor(s / 86400.0);
    int sod = vpc::unbcd(t->hour) * 3600 + vpc::unbcd(t->min) * 60 + vpc::unbcd(t->sec);
    c.cmosset(day * 86400.0 + sod + (v - s));
    c.cmosdst = t->dst & 1;
    return status(0);
}

uint8_t rtcgetdate(RtcDate *d)
{
    Core &c = current();
    if (vpc::rtcfails(c, "04h get RTC date")) return 1;
    peer::Civil now = vpc::cmoscivil(c);
    d->century = vpc::bcd(now.year / 100);
    d->year = vpc::bcd(now.year % 100);
    d->mon = vpc::bcd(now.mon);
    d->day = vpc::bcd(now.day);
    if (c.trace) [[unlikely]]
        vpc::traceline(c, vpc::TraceClock, "04h get RTC date -> %02X%02X-%02X-%02X CF 0", d->century, d->year, d->mon,
                       d->day);
    return 0;
}

uint8_t rtcsetdate(const RtcDate *d)
{
    Core &c = current();
    int y = vpc::unbcd(d->century) * 100 + vpc::unbcd(d->year);
    auto status = [&](std::uint8_t carry) {
        return vpc::noted(c, vpc::ClockSet::RtcDate, y, vpc::unbcd(d->mon), vpc::unbcd(d->day), 0, carry);
    };
    if (vpc::rtcsetfails(c)) return status(1);
    if (c.setup.rtcignoresets) return status(0);
    double v = c.cmosseconds();
    double day = std::floor(v / 86400.0);
    c.cmosset(peer::daysof(y, vpc::unbcd(d->mon), vpc::unbcd(d->day)) * 86400.0 + (v - day * 86400.0));
    return status(0);
}
