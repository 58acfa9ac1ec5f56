// The NTP shared-memory reference clock, as the time daemons read it
// (ntpd's SHM driver, chrony's "refclock SHM"): one System V segment per
// unit, key 0x4E545030 ("NTP0") plus the unit, holding the latest sample.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace host {

// The segment's layout, field by field as the daemons declare it.
struct ShmTime {
    int mode;                        // 1: count is bumped before and after each write
    volatile int count;
    std::time_t clockTimeStampSec;   // the reference: the time the source gives
    int clockTimeStampUSec;
    std::time_t receiveTimeStampSec; // the system clock when it was taken
    int receiveTimeStampUSec;
    int leap;                        // NTP leap indicator: 0 none, 1 add, 2 drop, 3 alarm
    int precision;                   // log2 of the source's precision in seconds
    int nsamples;
    volatile int valid;              // 1: a sample the reader has not taken
    unsigned clockTimeStampNSec;
    unsigned receiveTimeStampNSec;
    int dummy[8];
};

constexpr long kShmKey = 0x4E545030;

// Units 0 and 1 are root's, mode 0600, and only the daemon makes them;
// from unit 2 on a segment is mode 0666, for writers without privilege.
constexpr int kFirstOpenUnit = 2;

struct ShmSample {
    std::int64_t refns;   // reference time, Unix nanoseconds (UTC)
    std::int64_t recvns;  // receive time, Unix nanoseconds (system clock)
    int leap;
    int precision;
};

// Why a unit could not be attached: the system's text for err and, where
// it helps, what to look at for that unit.
std::string shmwhy(int unit, int err);

class ShmUnit {
public:
    ShmUnit() = default;
    ~ShmUnit();
    ShmUnit(const ShmUnit &) = delete;
    ShmUnit &operator=(const ShmUnit &) = delete;

    // Attaches the unit's segment, making it when it is missing and open to
    // all (unit 2 on). False with the reason in `why`.
    bool attach(int unit, std::string &why);
    bool attached() const { return seg_ != nullptr; }
    // Writes one sample by the count-and-valid protocol (mode 1).
    void write(const ShmSample &s);

private:
    ShmTime *seg_ = nullptr;
};

}  // namespace host
