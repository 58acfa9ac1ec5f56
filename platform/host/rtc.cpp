/*
 * Serves the BIOS-style clock calls from one of two sources chosen at construction: an RTC device,
 * or the system clock plus an offset held in a file. The four public calls convert to and from BCD
 * and go through read() and write(), which hide the source and deal in local civil time. As the
 * clock is set as a whole, setting the time first reads the date, and the other way round.
 */
#include "platform/host/rtc.h"

#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/rtc.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/offsetfile.h"

namespace host {

namespace {

// The kernel's RTC time is laid out as the first fields of struct tm.
static_assert(sizeof(rtc_time) <= sizeof(std::tm) && offsetof(rtc_time, tm_year) == offsetof(std::tm, tm_year));

std::string slurp(const std::string &path)
{
    // A file that cannot be opened gives an empty text.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Rtc::Rtc(const Settings &settings, std::string adjtime) : device_(settings.rtcdevice()), path_(settings.rtc)
{
    if (device_) {
        rtclocal_ = adjtimelocal(slurp(adjtime));
    } else {
        // A file that is not an offset is someone's data: never written.
        std::string why;
        if (!readoffset(path_, offset_, why)) problem_ = "KRONDAL_RTC file " + path_ + ": " + why;
    }
}

Rtc::~Rtc()
{
    if (fd_ >= 0) ::close(fd_);
}

bool Rtc::opendevice()
{
    // One attempt for the object's life: a failure stays as fd_ at -1 with tried_ set.
    if (!tried_) {
        tried_ = true;
        // Without blocking: a FIFO under /dev is no clock either.
        fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    return fd_ >= 0;
}

bool Rtc::read(Civil &local)
{
    if (!device_) {
        if (!problem_.empty()) return false;
        Nanos t = realnow() + offset_;
        // Division rounds towards zero, so a negative remainder takes one off: -0.5 s belongs to
        // second -1, not 0.
        local = localcivil(static_cast<std::time_t>(t / kNsPerSec - (t % kNsPerSec < 0 ? 1 : 0)));
        return true;
    }
    rtc_time rt{};
    if (!opendevice() || ::ioctl(fd_, RTC_RD_TIME, &rt) != 0) return false;
    std::tm tm{};
    std::memcpy(&tm, &rt, sizeof rt);
    local = rtctolocal(tmcivil(tm), rtclocal_);
    return civilvalid(local);
}

bool Rtc::write(const Civil &local, std::optional<long> off)
{
    if (!civilvalid(local)) return false;
    Nanos now = realnow();
    if (!device_) {
        // The RTC's second starts now.
        if (!problem_.empty()) return false;
        std::time_t near = static_cast<std::time_t>((now + offset_) / kNsPerSec);
        // With the system clock at 100.3 s and a target of 200 s the offset becomes 99.7 s, so a
        // read at that moment gives 200.0.
        Nanos offset = Nanos(civillocal(local, off, near)) * kNsPerSec - now;
        if (!setoffset("KRONDAL_RTC", path_, offset, told_)) return false;
        // Taken over only once the file has been written, so a failed write leaves the clock
        // running as before.
        offset_ = offset;
        return true;
    }
    std::tm tm = civiltm(localtortc(local, rtclocal_, off, static_cast<std::time_t>(now / kNsPerSec)));
    rtc_time rt{};
    std::memcpy(&rt, &tm, sizeof rt);
    return opendevice() && ::ioctl(fd_, RTC_SET_TIME, &rt) == 0;  // needs the privilege to set the time
}

std::uint8_t Rtc::gettime(RtcTime *t)
{
    Civil c;
    if (!read(c)) return 1;
    t->hour = bcdbyte(c.hour);
    t->min = bcdbyte(c.min);
    t->sec = bcdbyte(c.sec);
    // Held in memory only, and 0 until a settime() succeeds; neither source stores it.
    t->dst = dst_;
    return 0;
}

std::uint8_t Rtc::getdate(RtcDate *d)
{
    Civil c;
    // The same two centuries that setdate() accepts.
    if (!read(c) || c.year < 1900 || c.year > 2099) return 1;
    d->century = bcdbyte(c.year / 100);
    d->year = bcdbyte(c.year % 100);
    d->mon = bcdbyte(c.mon);
    d->day = bcdbyte(c.day);
    return 0;
}

std::uint8_t Rtc::settime(const RtcTime *t, std::optional<long> off)
{
    int h = bcdvalue(t->hour, 0, 23), m = bcdvalue(t->min, 0, 59), s = bcdvalue(t->sec, 0, 59);
    // Every field is checked before the clock is touched, so a refused value changes nothing.
    if (h < 0 || m < 0 || s < 0 || t->dst > 1) return 1;
    Civil c;
    if (!read(c)) c = localcivil(static_cast<std::time_t>(realnow() / kNsPerSec));  // a stopped clock keeps no date
    c.hour = h;
    c.min = m;
    c.sec = s;
    if (!write(c, off)) return 1;
    dst_ = t->dst;
    return 0;
}

std::uint8_t Rtc::setdate(const RtcDate *d, std::optional<long> off)
{
    int cen = bcdvalue(d->century, 19, 20), y = bcdvalue(d->year, 0, 99);
    int m = bcdvalue(d->mon, 1, 12), day = bcdvalue(d->day, 1, 31);
    if (cen < 0 || y < 0 || m < 0 || day < 0) return 1;
    Civil c;
    // As in settime(), the system clock fills in when the RTC cannot be read, here for the time of
    // day.
    if (!read(c)) c = localcivil(static_cast<std::time_t>(realnow() / kNsPerSec));
    // Century 20 and year 5 make 2005.
    c.year = cen * 100 + y;
    c.mon = m;
    c.day = day;
    return write(c, off) ? 0 : 1;
}

}  // namespace host
