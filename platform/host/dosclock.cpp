/*
 * Answers a DOS program's calls for the date, the time and the tick count from the host's clocks.
 * A tick number becomes monotonic time through the grid, then UTC by way of wall_ and offset_,
 * then local civil time, which is cached for the last tick asked about. Setting the clock goes the
 * other way and ends in setto, which moves either the system clock or the offset kept in a file.
 * Reads of time, date and ticks share one midnight flag, and whoever takes it clears it.
 */
#include "platform/host/dosclock.h"

#include "platform/host/offsetfile.h"
#include "platform/host/rtcconv.h"
#include "platform/pc.h"

namespace host {

namespace {

using pc::kTicksPerDay;

// Rounds down for negative a too, given a positive b: -1 ns falls in second -1 with a fraction of
// 999999999, so split's fraction is never negative.
Nanos floordiv(Nanos a, Nanos b) { return a / b - ((a % b) < 0 ? 1 : 0); }

void split(Nanos utc, std::tm &tm, Nanos &frac)
{
    std::time_t secs = floordiv(utc, kNsPerSec);
    frac = utc - Nanos(secs) * kNsPerSec;
    localtime_r(&secs, &tm);
}

// Local civil time back to Unix nanoseconds: where it comes twice, the
// reading `off` seconds east of UTC, else the one nearest `near`.
Nanos join(const std::tm &tm, Nanos frac, std::optional<long> off, Nanos near)
{
    return Nanos(civillocal(tmcivil(tm), off, static_cast<std::time_t>(floordiv(near, kNsPerSec)))) * kNsPerSec + frac;
}

}  // namespace

DosClock::DosClock(const Settings &settings, const TickGrid &grid)
    : grid_(grid), system_(settings.systemclock()), path_(settings.clock)
{
    std::string why;
    // A bad offset file does not stop the construction; the reason is kept in problem_.
    if (!system_ && !readoffset(path_, offset_, why)) problem_ = "KRONDAL_CLOCK file " + path_ + ": " + why;
    std::tm tm;
    Nanos frac;
    split(utcat(grid_.origin()), tm, frac);
    Nanos tod = (Nanos(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec) * kNsPerSec + frac;
    // The ticks from local midnight to the grid's origin. A day in nanoseconds times the timer's
    // rate passes 64 bits, hence the 128-bit product.
    tick0_ = static_cast<std::int64_t>(__int128(tod) * kPitHz / (__int128(kPitDiv) * kNsPerSec));
}

Nanos DosClock::utcat(Nanos mono) const { return wall_.wallat(mono) + offset_; }

const std::tm &DosClock::local(std::int64_t tick, int *hund)
{
    if (tick != cachedtick_) {
        Nanos frac;
        split(utcat(grid_.edge(tick)), cachedtm_, frac);
        cachedhund_ = static_cast<int>(frac / 10000000);
        cachedtick_ = tick;
    }
    if (hund) *hund = cachedhund_;
    return cachedtm_;
}

void DosClock::time(std::int64_t tick, DosTime *t)
{
    // Reading the time takes the midnight flag, as it does in date(); flagback can raise it again.
    std::uint8_t taken;
    ticks(tick, &taken);
    int hund;
    const std::tm &tm = local(tick, &hund);
    t->hour = static_cast<std::uint8_t>(tm.tm_hour);
    t->min = static_cast<std::uint8_t>(tm.tm_min);
    t->sec = static_cast<std::uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    t->hund = static_cast<std::uint8_t>(hund);
}

void DosClock::date(std::int64_t tick, DosDate *d)
{
    std::uint8_t taken;
    ticks(tick, &taken);
    const std::tm &tm = local(tick, nullptr);
    d->year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    d->mon = static_cast<std::uint8_t>(tm.tm_mon + 1);
    d->day = static_cast<std::uint8_t>(tm.tm_mday);
    d->dow = static_cast<std::uint8_t>(tm.tm_wday);
}

bool DosClock::setto(Nanos target, Nanos mono)
{
    if (system_) {
        // Needs the privilege to set the time; without it the set is refused.
        Nanos when = target + (monotonow() - mono);
        timespec ts{static_cast<std::time_t>(floordiv(when, kNsPerSec)), 0};
        ts.tv_nsec = static_cast<long>(when - Nanos(ts.tv_sec) * kNsPerSec);
        if (clock_settime(CLOCK_REALTIME, &ts) != 0) return false;
        wall_.rederive();
    } else {
        Nanos offset = target - wall_.wallat(mono);
        // offset_ changes only once the file has taken the new value, so a refused set leaves the
        // clock as it was.
        if (!setoffset("KRONDAL_CLOCK", path_, offset, told_)) return false;
        offset_ = offset;
    }
    // The cached local time was worked out with the old setting.
    cachedtick_ = -1;
    return true;
}

std::uint8_t DosClock::settime(const DosTime *t, std::optional<long> off)
{
    if (t->hour > 23 || t->min > 59 || t->sec > 59 || t->hund > 99) return 0xFF;
    Nanos mono = monotonow();
    std::tm tm;
    Nanos frac;
    split(utcat(mono), tm, frac);  // the date stays
    tm.tm_hour = t->hour;
    tm.tm_min = t->min;
    tm.tm_sec = t->sec;
    return setto(join(tm, Nanos(t->hund) * 10000000, off, utcat(mono)), mono) ? 0x00 : 0xFF;
}

std::uint8_t DosClock::setdate(const DosDate *d, std::optional<long> off)
{
    if (d->year < 1980 || d->year > 2099 || !civilvalid(Civil{d->year, d->mon, d->day})) return 0xFF;
    Nanos mono = monotonow();
    std::tm tm;
    Nanos frac;
    split(utcat(mono), tm, frac);  // the time of day runs on
    tm.tm_year = d->year - 1900;
    tm.tm_mon = d->mon - 1;
    tm.tm_mday = d->day;
    return setto(join(tm, frac, off, utcat(mono)), mono) ? 0x00 : 0xFF;
}

std::uint32_t DosClock::ticks(std::int64_t tick, std::uint8_t *midnight)
{
    std::int64_t count = tick0_ + tick;
    std::int64_t day = count / kTicksPerDay;
    // A count of 2 * kTicksPerDay + 5 is day 2, tick 5. However many midnights have passed since
    // the last call, the flag is raised once, and an earlier tick does not raise it again.
    if (day > lastday_) {
        midnight_ = true;
        lastday_ = day;
    }
    // A null pointer leaves the flag for a later caller to take.
    if (midnight) {
        *midnight = midnight_ ? 1 : 0;
        midnight_ = false;
    }
    return static_cast<std::uint32_t>(count % kTicksPerDay);
}

void DosClock::flagback(std::uint8_t flag)
{
    // A zero does not clear the flag, so a midnight that came in the meantime is kept.
    if (flag) midnight_ = true;
}

}  // namespace host
