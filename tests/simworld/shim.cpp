// libsimworld.so: preloaded (LD_PRELOAD) into a host program by a test,
// it gives the program the simulated world of world.h in place of the
// real clocks and of the serial device the test names. The program
// itself is the one shipped, unchanged; only tests preload this.
//
// The environment it reads:
//   SIMWORLD_DEVICE  the path that opens as the simulated serial device
//   SIMWORLD_PEERS   dorpsim's options for the stand-ins behind it
//                    (--modem busy --dial-time 2 --marks FILE ...)
//   SIMWORLD_UTC     true UTC at the start, "YYYY-MM-DD HH:MM:SS[.fff]"
//   SIMWORLD_LATE    MICROSECONDS[/N]: every N-th wait that ends at its
//                    time-out ends up to that much later (a share that
//                    changes from wait to wait), as on a loaded machine
//   SIMWORLD_EVENT   SIGINT, SIGTERM, SIGHUP, SIGKILL (raised in the call
//                    of the program that reaches the moment), hangup (the
//                    device's far end goes away), pause:FILE (the program
//                    stops, in real time, until FILE is there; FILE.paused
//                    says it has stopped), stop:SECONDS (the program is
//                    stopped that long in virtual time, as by SIGSTOP and
//                    SIGCONT, while the line goes on and its bytes wait)
//   SIMWORLD_WHEN    its moment: SECONDS of virtual time from the start,
//                    out:TEXT (standard output, a file, holds TEXT),
//                    before-write:NAME:N or after-write:NAME:N (the N-th
//                    pwrite to the file NAME)
//   SIMWORLD_STATS   file for the counts at the end: virtual seconds,
//                    calls, waits, late wake-ups, the device's settings at
//                    each open, set and close (with its exclusive flag and
//                    DTR after the close). A process started from the
//                    program, or forked, writes its own: FILE.PID
//   SIMWORLD_PORT    file that holds the device's exclusive flag for all
//                    the processes of a test (without it, each its own)
//   SIMWORLD_TRACE   file for a line for each wait: start, end and
//                    deadline (nanoseconds from the start), how it ended
// Clock sets reach only the virtual wall clock: a set of the real clock
// is never made (and the tests' filter would refuse it). A call on the
// device, or on time, that the world does not model (select, epoll,
// timers and alarms, fcntl, dup, fstat or readv on the device, a clock
// it does not keep) ends the program with status 125 and its name on
// standard error.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/rtc.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/simworld/device.h"
#include "tests/simworld/shim.h"
#include "tests/simworld/world.h"

using simworld::Device;
using simworld::World;
using simworld::Nanos;
using simworld::world;

namespace {

template <class F>
F next(const char *name)
{
    return reinterpret_cast<F>(simworld::nextdefinition(name));
}
#define REAL(name) \
    static auto real_##name = next<decltype(&::name)>(#name); \
    (void)real_##name

constexpr Nanos kSec = 1000000000;

Nanos nanos(const timespec &ts) { return Nanos(ts.tv_sec) * kSec + ts.tv_nsec; }
timespec timespecof(Nanos n)
{
    Nanos s = n >= 0 ? n / kSec : -((-n + kSec - 1) / kSec);
    return timespec{static_cast<time_t>(s), static_cast<long>(n - s * kSec)};
}

bool monotonicid(clockid_t id)
{
    return id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_RAW || id == CLOCK_MONOTONIC_COARSE ||
           id == CLOCK_BOOTTIME;
}
bool wallid(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE; }
// The processor time of the process or a thread: no clock of the world's.
bool cputimeid(clockid_t id) { return id == CLOCK_PROCESS_CPUTIME_ID || id == CLOCK_THREAD_CPUTIME_ID || id < 0; }

// Where a sanitizer's runtime stands in front of the world (Address-
// Sanitizer's), the program's reads of the clock come through the
// runtime's interceptor of clock_gettime. Reads from anywhere else in such
// a program are the runtime's own: its allocator times its returns of
// memory to the system, with its locks held. Those are no calls of the
// program, and the world must do no work in them either, since that work
// allocates and would wait for ever on the allocator's own lock: they get
// the real clock. The few places that read the clock are learnt once each.
bool runtimeread(void *from)
{
    static void *const interceptor = ::dlsym(RTLD_DEFAULT, "__interceptor_clock_gettime");
    if (!interceptor) return false;
    static struct Seen {
        void *from;
        bool runtime;
    } seen[8];
    static int nseen = 0;
    for (int i = 0; i < nseen; ++i)
        if (seen[i].from == from) return seen[i].runtime;
    Dl_info in{};
    bool runtime = !::dladdr(from, &in) || in.dli_saddr != interceptor;
    if (nseen < 8) seen[nseen++] = Seen{from, runtime};
    return runtime;
}

// A sleep of the program: until `until` on the monotonic clock, ended
// early by a signal raised in it.
int sleepuntil(Nanos until)
{
    bool sig = false;
    world().waituntil(until, [] { return false; }, &sig);
    return sig ? EINTR : 0;
}

int openat_(int dirfd, const char *path, int flags, mode_t mode, int (*real)(int, const char *, int, ...))
{
    if (simworld::building()) return real(dirfd, path, flags, mode);
    simworld::World &w = world();
    w.call();
    if (path && !w.devicepath().empty() && w.devicepath() == path) {
        int fd = ::eventfd(0, (flags & O_CLOEXEC) ? EFD_CLOEXEC : 0);  // a number of its own
        if (fd < 0) return -1;
        if (!w.opendevice(fd, flags)) {
            int e = errno;
            ::syscall(SYS_close, fd);
            errno = e;
            return -1;
        }
        return fd;
    }
    return real(dirfd, path, flags, mode);
}

mode_t modeof(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0; }

__attribute__((constructor)) void begin()
{
    world();
    std::atexit([] { world().finish(); });
}

}  // namespace

void *simworld::nextdefinition(const char *name)
{
    void *p = ::dlsym(RTLD_NEXT, name);
    if (!p) {
        static const char msg[] = "simworld: a libc function is missing\n";
        ssize_t put = ::syscall(SYS_write, 2, msg, sizeof msg - 1);
        (void)put;
        std::abort();
    }
    return p;
}

bool simworld::deviceioctl(int fd, unsigned long request, void *arg, int &result)
{
    if (simworld::building()) return false;
    World &w = world();
    Device *d = w.device(fd);
    if (!d) return false;
    w.call();
    result = d->ioctl(request, arg);
    return true;
}

extern "C" {

int clock_gettime(clockid_t id, timespec *ts)
{
    REAL(clock_gettime);
    if (simworld::building() || cputimeid(id) || runtimeread(__builtin_return_address(0)))
        return real_clock_gettime(id, ts);
    if (!monotonicid(id) && !wallid(id)) simworld::unmodelled("clock_gettime of clock " + std::to_string(id));
    simworld::World &w = world();
    w.call();
    *ts = timespecof(monotonicid(id) ? w.monotonic() : w.wall());
    return 0;
}

int clock_settime(clockid_t id, const timespec *ts)
{
    simworld::World &w = world();
    w.call();
    if (!wallid(id) || ts->tv_nsec < 0 || ts->tv_nsec >= kSec) {
        errno = EINVAL;
        return -1;
    }
    w.setwall(nanos(*ts));
    return 0;
}

int gettimeofday(struct timeval *tv, void *tz)
{
    REAL(gettimeofday);
    if (simworld::building()) return real_gettimeofday(tv, tz);
    simworld::World &w = world();
    w.call();
    timespec ts = timespecof(w.wall());
    *tv = timeval{ts.tv_sec, ts.tv_nsec / 1000};
    return 0;
}

int settimeofday(const struct timeval *tv, const struct timezone *)
{
    simworld::World &w = world();
    w.call();
    w.setwall(Nanos(tv->tv_sec) * kSec + Nanos(tv->tv_usec) * 1000);
    return 0;
}

time_t time(time_t *t)
{
    REAL(time);
    if (simworld::building()) return real_time(t);
    simworld::World &w = world();
    w.call();
    time_t s = timespecof(w.wall()).tv_sec;
    if (t) *t = s;
    return s;
}

int nanosleep(const timespec *req, timespec *rem)
{
    simworld::World &w = world();
    w.call();
    Nanos until = w.monotonic() + nanos(*req);
    int e = sleepuntil(until);
    if (rem) *rem = e ? timespecof(until - w.monotonic()) : timespec{0, 0};
    if (e) errno = e;
    return e ? -1 : 0;
}

int clock_nanosleep(clockid_t id, int flags, const timespec *req, timespec *rem)
{
    REAL(clock_nanosleep);
    if (!monotonicid(id) && !wallid(id)) simworld::unmodelled("clock_nanosleep on clock " + std::to_string(id));
    simworld::World &w = world();
    w.call();
    Nanos now = monotonicid(id) ? w.monotonic() : w.wall();
    Nanos until = w.monotonic() + ((flags & TIMER_ABSTIME) ? nanos(*req) - now : nanos(*req));
    int e = sleepuntil(until);
    if (e && rem && !(flags & TIMER_ABSTIME)) *rem = timespecof(until - w.monotonic());
    return e;
}

int usleep(useconds_t us)
{
    timespec ts = timespecof(Nanos(us) * 1000);
    return nanosleep(&ts, nullptr);
}

unsigned sleep(unsigned s)
{
    timespec ts{static_cast<time_t>(s), 0}, rem{};
    return nanosleep(&ts, &rem) == 0 ? 0 : static_cast<unsigned>(rem.tv_sec);
}

int ppoll(pollfd *fds, nfds_t n, const timespec *tmo, const sigset_t *mask)
{
    REAL(ppoll);
    simworld::World &w = world();
    w.call();
    // Descriptors of the real world are looked at once, without waiting.
    bool real = false;
    for (nfds_t i = 0; i < n; ++i) real |= fds[i].fd >= 0 && !w.device(fds[i].fd);
    int found = 0;
    if (real) {
        timespec zero{0, 0};
        found = real_ppoll(fds, n, &zero, mask);
        if (found != 0) return found;
    }
    auto look = [&] {
        int k = 0;
        for (nfds_t i = 0; i < n; ++i) {
            Device *d = fds[i].fd >= 0 ? w.device(fds[i].fd) : nullptr;
            if (!d) continue;
            fds[i].revents = d->revents(fds[i].events);
            k += fds[i].revents != 0;
        }
        return k;
    };
    bool sig = false;
    Nanos deadline = tmo ? w.monotonic() + nanos(*tmo) : -1;
    if (tmo && nanos(*tmo) == 0) return look();
    w.waituntil(deadline, [&] { return look() > 0; }, &sig);
    if (sig) {
        errno = EINTR;
        return -1;
    }
    return look();
}

int poll(pollfd *fds, nfds_t n, int ms)
{
    timespec ts = timespecof(Nanos(ms) * 1000000);
    return ppoll(fds, n, ms < 0 ? nullptr : &ts, nullptr);
}

int open(const char *path, int flags, ...)
{
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeof(flags, ap);
    va_end(ap);
    return openat_(AT_FDCWD, path, flags, mode, real_openat);
}


int openat(int dirfd, const char *path, int flags, ...)
{
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    mode_t mode = modeof(flags, ap);
    va_end(ap);
    return openat_(dirfd, path, flags, mode, real_openat);
}

// The 64-bit names are the same calls on this system.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char *path, int flags, ...) __attribute__((alias("openat")));

ssize_t read(int fd, void *buf, size_t n)
{
    REAL(read);
    if (simworld::building()) return real_read(fd, buf, n);
    simworld::World &w = world();
    w.call();
    if (Device *d = w.device(fd)) return d->read(buf, n);
    return real_read(fd, buf, n);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    REAL(write);
    if (simworld::building()) return real_write(fd, buf, n);
    simworld::World &w = world();
    w.call();
    if (Device *d = w.device(fd)) return d->write(buf, n);
    return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t at)
{
    REAL(pwrite);
    if (simworld::building()) return real_pwrite(fd, buf, n, at);
    simworld::World &w = world();
    w.call();
    w.writing(fd, false);
    ssize_t r = real_pwrite(fd, buf, n, at);
    int e = errno;
    w.writing(fd, true);
    errno = e;
    return r;
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off_t at) { return pwrite(fd, buf, n, at); }

int close(int fd)
{
    REAL(close);
    if (simworld::building()) return real_close(fd);
    simworld::World &w = world();
    w.call();
    w.closedevice(fd);
    return real_close(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    REAL(ioctl);
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (simworld::building()) return real_ioctl(fd, request, arg);
    simworld::World &w = world();
    w.call();
    if (Device *d = w.device(fd)) return d->ioctl(request, arg);
    // The machine's real RTC is a clock the world does not keep.
    if (request == RTC_RD_TIME || request == RTC_SET_TIME) simworld::unmodelled("the RTC device's clock");
    return real_ioctl(fd, request, arg);
}

// ---- What the world does not model -----------------------------------
// Waits and timers of other kinds: they would wait in real time, or
// never end.
#define UNMODELLED(ret, name, params)                                   \
    ret name params { simworld::unmodelled(#name); }

UNMODELLED(int, select, (int, fd_set *, fd_set *, fd_set *, struct timeval *))
UNMODELLED(int, pselect, (int, fd_set *, fd_set *, fd_set *, const struct timespec *, const sigset_t *))
UNMODELLED(int, epoll_create, (int))
UNMODELLED(int, epoll_create1, (int))
UNMODELLED(int, epoll_wait, (int, struct epoll_event *, int, int))
UNMODELLED(int, epoll_pwait, (int, struct epoll_event *, int, int, const sigset_t *))
UNMODELLED(int, timerfd_create, (int, int))
UNMODELLED(unsigned, alarm, (unsigned))
UNMODELLED(unsigned, ualarm, (useconds_t, useconds_t))
UNMODELLED(int, setitimer, (__itimer_which_t, const struct itimerval *, struct itimerval *))
UNMODELLED(int, timer_create, (clockid_t, struct sigevent *, timer_t *))
UNMODELLED(int, pause, ())
UNMODELLED(int, sigsuspend, (const sigset_t *))
UNMODELLED(int, sigtimedwait, (const sigset_t *, siginfo_t *, const struct timespec *))
UNMODELLED(int, timespec_get, (struct timespec *, int))

// Calls on the device the world does not answer; on other files, the
// C library's.
namespace {

void ondevice(int fd, const char *what)
{
    if (!simworld::building() && world().device(fd)) simworld::unmodelled(std::string(what) + " on the serial device");
}

}  // namespace

int fcntl(int fd, int cmd, ...)
{
    REAL(fcntl);
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    ondevice(fd, "fcntl");
    return real_fcntl(fd, cmd, arg);
}
int fcntl64(int fd, int cmd, ...) __attribute__((alias("fcntl")));

int dup(int fd)
{
    REAL(dup);
    ondevice(fd, "dup");
    return real_dup(fd);
}

int dup2(int fd, int to)
{
    REAL(dup2);
    ondevice(fd, "dup2");
    ondevice(to, "dup2");
    return real_dup2(fd, to);
}

int dup3(int fd, int to, int flags)
{
    REAL(dup3);
    ondevice(fd, "dup3");
    ondevice(to, "dup3");
    return real_dup3(fd, to, flags);
}

int fstat(int fd, struct stat *st)
{
    REAL(fstat);
    ondevice(fd, "fstat");
    return real_fstat(fd, st);
}
int fstat64(int fd, struct stat64 *st) __attribute__((alias("fstat")));

ssize_t readv(int fd, const struct iovec *v, int n)
{
    REAL(readv);
    ondevice(fd, "readv");
    return real_readv(fd, v, n);
}

ssize_t writev(int fd, const struct iovec *v, int n)
{
    REAL(writev);
    ondevice(fd, "writev");
    return real_writev(fd, v, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t at)
{
    REAL(pread);
    ondevice(fd, "pread");
    return real_pread(fd, buf, n, at);
}
ssize_t pread64(int fd, void *buf, size_t n, off_t at) __attribute__((alias("pread")));

}  // extern "C"
