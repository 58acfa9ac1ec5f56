// The UUCP lock of a serial device, as minicom and cu take it: the file
// LCK..<device> in /var/lock, holding the owner's PID as ten characters
// and a newline. A lock whose process is gone is stale and taken over; an
// empty one is given a moment to be written first.
#pragma once

#include <string>
#include <sys/types.h>

namespace host {

// The lock directory: /var/lock; for tests, KRONDAL_LOCKDIR in a run
// without privilege.
std::string lockdir();
// "LCK..ttyS0" for /dev/ttyS0, "LCK..pts_3" for /dev/pts/3, after links.
std::string lockname(const std::string &device);

class UucpLock {
public:
    UucpLock() = default;
    ~UucpLock();
    UucpLock(const UucpLock &) = delete;
    UucpLock &operator=(const UucpLock &) = delete;

    // Takes the lock of `device`: 0 when it is this process's now, the PID
    // of a live process that holds it, or -1 when the lock file cannot be
    // made (errno; ENOENT when there is no lock directory).
    pid_t take(const std::string &device);
    // Gives a lock that this process holds up.
    void release();

private:
    std::string path_;  // the lock this process holds
};

}  // namespace host
