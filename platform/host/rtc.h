// The CMOS real-time clock of the host: the Linux RTC device, or a
// virtual RTC kept as an offset from the system clock in a file. The
// program sees local time in whole seconds, as on DOS. Any failure sets
// the carry flag, as a PC's BIOS does for a clock that is not running.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/rtcconv.h"
#include "platform/host/settings.h"
#include "platform/host/timebase.h"
#include "platform/platform.h"

namespace host {

class Rtc {
public:
    explicit Rtc(const Settings &settings, std::string adjtime = "/etc/adjtime");
    ~Rtc();
    Rtc(const Rtc &) = delete;
    Rtc &operator=(const Rtc &) = delete;
    // What keeps the clock from starting (an offset file that cannot be
    // read); empty when it is fine.
    const std::string &problem() const { return problem_; }

    std::uint8_t gettime(RtcTime *t);
    // Where the local time comes twice: the reading `off` seconds east of
    // UTC, else the one nearest the clock's own.
    std::uint8_t settime(const RtcTime *t, std::optional<long> off = {});
    std::uint8_t getdate(RtcDate *d);
    std::uint8_t setdate(const RtcDate *d, std::optional<long> off = {});

private:
    bool read(Civil &local);
    bool write(const Civil &local, std::optional<long> off);
    bool opendevice();

    bool device_;
    std::string path_;
    int fd_ = -1;
    bool tried_ = false;
    bool rtclocal_ = false;  // the device keeps local time
    Nanos offset_ = 0;
    std::string problem_;
    bool told_ = false;      // a failed write of the file was told
    std::uint8_t dst_ = 0;   // the daylight-saving option, as last set
};

}  // namespace host
