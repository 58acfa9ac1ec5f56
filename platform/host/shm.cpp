/*
 * Hands time samples to a time daemon through a System V shared-memory segment. A successful
 * attach keeps the mapping in seg_, which write fills and the destructor detaches; until then
 * write does nothing. When attach fails, shmwhy turns errno and the unit into the reason.
 * Detaching leaves the segment in the system.
 */
#include "platform/host/shm.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Splits Unix nanoseconds into whole seconds and the nanoseconds past them.
void split(std::int64_t ns, std::time_t &sec, unsigned &nsec)
{
    std::int64_t s = ns / 1000000000;
    std::int64_t r = ns % 1000000000;
    // Division truncates toward zero, so a time before 1970 needs a borrow: -1 ns gives 0 and -1,
    // then -1 s and 999999999 ns.
    if (r < 0) {
        r += 1000000000;
        --s;
    }
    sec = static_cast<std::time_t>(s);
    nsec = static_cast<unsigned>(r);
}

}  // namespace

std::string shmwhy(int unit, int err)
{
    std::string why = std::strerror(err);
    bool daemons = unit < kFirstOpenUnit;
    if (err == ENOENT && daemons) why += " (units 0 and 1 are made by the time daemon: is it running, with this unit?)";
    if (err == EACCES)
        why += daemons ? " (not this user's to write: units 0 and 1 are root's)"
                       : " (not this user's to write: chrony makes a unit mode 0600 unless its refclock line says "
                         "perm=0666)";
    if (err == EINVAL) why += " (the segment there is smaller than a reference clock's)";
    return why;
}

ShmUnit::~ShmUnit()
{
    if (seg_) ::shmdt(seg_);
}

bool ShmUnit::attach(int unit, std::string &why)
{
    key_t key = static_cast<key_t>(kShmKey + unit);
    int id = ::shmget(key, sizeof(ShmTime), 0);
    // Units 0 and 1 keep their ENOENT, which shmwhy explains.
    if (id < 0 && errno == ENOENT && unit >= kFirstOpenUnit)
        id = ::shmget(key, sizeof(ShmTime), IPC_CREAT | 0666);
    void *p = id < 0 ? nullptr : ::shmat(id, nullptr, 0);
    // shmat reports failure as -1, not null; errno is still that of the call that failed.
    if (id < 0 || p == reinterpret_cast<void *>(-1)) {
        why = shmwhy(unit, errno);
        return false;
    }
    seg_ = static_cast<ShmTime *>(p);
    return true;
}

void ShmUnit::write(const ShmSample &s)
{
    if (!seg_) return;
    ShmTime &t = *seg_;
    // A reader copies the fields between two looks at count and takes them
    // only when it did not move and valid is set.
    t.valid = 0;
    t.mode = 1;
    t.count = t.count + 1;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    unsigned nsec;
    split(s.refns, t.clockTimeStampSec, nsec);
    t.clockTimeStampNSec = nsec;
    // The same fraction cut to microseconds: 123456789 ns gives 123456.
    t.clockTimeStampUSec = static_cast<int>(nsec / 1000);
    split(s.recvns, t.receiveTimeStampSec, nsec);
    t.receiveTimeStampNSec = nsec;
    t.receiveTimeStampUSec = static_cast<int>(nsec / 1000);
    t.leap = s.leap;
    t.precision = s.precision;
    t.nsamples = 0;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // Each write moves count by two, so a copy that overlaps it sees count change.
    t.count = t.count + 1;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    t.valid = 1;
}

}  // namespace host
