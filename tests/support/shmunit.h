// A shared-memory unit of the NTP reference-clock driver claimed for one
// test: its segment made here, and only where there is none (IPC_EXCL), so
// that no other test on the machine, of this build or of another, writes
// to it or reads it; the time daemon then takes the segment as it finds it.
// The segment goes with the claim.
#pragma once

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace shmunit {

inline key_t keyof(int unit) { return static_cast<key_t>(0x4E545030 + unit); }

class Claim {
public:
    // The first unit free among `count` from `first` on, tried from one
    // that this process's number picks.
    Claim(int first, int count)
    {
        for (int i = 0; i < count; ++i) {
            int u = first + (::getpid() + i) % count;
            id_ = ::shmget(keyof(u), kSize, IPC_CREAT | IPC_EXCL | 0666);
            if (id_ >= 0) {
                unit_ = u;
                return;
            }
        }
    }
    ~Claim()
    {
        if (id_ >= 0) ::shmctl(id_, IPC_RMID, nullptr);
    }
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    int unit() const { return unit_; }  // -1: none was free
    // Processes attached to it (the daemon, once it reads it).
    int attached() const
    {
        shmid_ds ds{};
        return id_ >= 0 && ::shmctl(id_, IPC_STAT, &ds) == 0 ? static_cast<int>(ds.shm_nattch) : 0;
    }

private:
    static constexpr size_t kSize = 96;  // the driver's record, as chrony and ntpd make it
    int id_ = -1, unit_ = -1;
};

}  // namespace shmunit
