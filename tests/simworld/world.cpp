/*
 * Keeps a virtual clock and a time-ordered queue of events, and moves the clock on by running that
 * queue. The constructor reads the SIMWORLD_ variables. After that, call() charges a small cost
 * and waituntil() jumps from event to event; both advance time through rundue() and then let
 * check() fire the one arranged happening. Devices are held by descriptor, and their opens,
 * settings and closes add lines to a text that finish() writes out with the counters. A bad
 * setting or a wait that nothing can end stops the process with status 125.
 */
#include "tests/simworld/world.h"

#include <signal.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "tests/simworld/device.h"

#include <sys/ioctl.h>

namespace simworld {

namespace {

constexpr Nanos kNever = INT64_MAX;
// The monotonic clock of a machine up for a while: time 0 lies whole
// seconds of true UTC before the start, so that the stand-ins' doubles
// hold the instants exactly.
constexpr Nanos kUptime = 1000 * peer::kSec;

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Declared ahead because unmodelled(), which has external linkage, stands between the two parts of
// the unnamed namespace and calls it.
[[noreturn]] void fail(const std::string &why);

}  // namespace

void unmodelled(const std::string &what) { fail("the world does not model " + what); }

namespace {

// Leaves through _exit, so no exit handlers or static destructors run and finish() is not reached
// from here.
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "simworld: %s\n", why.c_str());
    std::fflush(stderr);
    ::_exit(125);
}

// "SIGINT", "SIGRTMIN", "SIGRTMIN+3", "SIGRTMAX-1" and the like.
int signalnamed(const std::string &name)
{
    // Zero means "no such signal"; the constructor then tries the text as one of the other events.
    if (!name.starts_with("SIG")) return 0;
    std::string abbrev = name.substr(3);
    if (abbrev.starts_with("RTMIN") || abbrev.starts_with("RTMAX")) {
        // In "RTMIN+3" the sign is at index 5 and the number starts at index 6, giving SIGRTMIN +
        // 3; plain "RTMIN" has five characters and gives n = 0. Index 4 tells the two apart: N for
        // RTMIN, X for RTMAX.
        int n = abbrev.size() > 6 ? std::atoi(abbrev.c_str() + 6) : 0;
        if (abbrev.size() > 5 && abbrev[5] != (abbrev[4] == 'N' ? '+' : '-')) return 0;
        return abbrev[4] == 'N' ? SIGRTMIN + n : SIGRTMAX - n;
    }
    // SIGIO and SIGPOLL share one number on Linux, and a number has one abbreviation, so this name
    // is matched by hand.
    if (abbrev == "IO") return SIGIO;
    for (int s = 1; s < NSIG; ++s)
        if (const char *a = ::sigabbrev_np(s); a && abbrev == a) return s;
    return 0;
}

// CAP_SYS_ADMIN in the effective set: what lets the kernel open a
// terminal another open made exclusive.
bool mayopenexclusive()
{
    __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the call fills two elements of 32 capabilities each, so a single struct would
    // be overrun. CAP_SYS_ADMIN is 21, which is bit 21 of element 0.
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &hdr, data) != 0) return false;
    return data[CAP_SYS_ADMIN / 32].effective & (1u << (CAP_SYS_ADMIN % 32));
}

// Whether the signal's default ends the process.
bool deadly(int sig)
{
    // Signals whose default is to be ignored, to stop or to continue the process. check() needs
    // the answer before it raises the signal, since a dying process gets no later chance to call
    // finish().
    return sig != SIGCHLD && sig != SIGURG && sig != SIGWINCH && sig != SIGCONT && sig != SIGSTOP && sig != SIGTSTP &&
           sig != SIGTTIN && sig != SIGTTOU;
}

// "SECONDS", "out:TEXT", "before-write:NAME:N", "after-write:NAME:N".
void parsewhen(const std::string &w, Happening &h)
{
    auto writes = [&](std::size_t from, Happening::When kind) {
        // The last colon is the separator, so the name may hold colons itself.
        // "before-write:log:3" has it at 16 and from = 13, which gives the text "log" and the
        // count 3. With no second colon, or an empty name, colon is not beyond from and the
        // setting is refused.
        std::size_t colon = w.rfind(':');
        h.when = kind;
        h.text = w.substr(from, colon - from);
        h.count = std::strtol(w.c_str() + colon + 1, nullptr, 10);
        if (colon <= from || h.count < 1) fail("bad SIMWORLD_WHEN: " + w);
    };
    if (w.starts_with("out:")) {
        h.when = Happening::Output;
        h.text = w.substr(4);
    } else if (w.starts_with("before-write:")) {
        writes(13, Happening::BeforeWrite);
    } else if (w.starts_with("after-write:")) {
        writes(12, Happening::AfterWrite);
    } else {
        char *end = nullptr;
        double s = std::strtod(w.c_str(), &end);
        // Written as !(s >= 0) so that a NaN is refused too. An empty text also fails, so an event
        // cannot be given without its moment.
        if (w.empty() || *end || !(s >= 0)) fail("bad SIMWORLD_WHEN: " + w);
        h.when = Happening::At;
        h.at = static_cast<Nanos>(std::llround(s * 1e9));
    }
}

std::string settingstext(const termios2 &t)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "iflag %o oflag %o cflag %o lflag %o speed %u/%u", t.c_iflag, t.c_oflag, t.c_cflag,
                  t.c_lflag, t.c_ispeed, t.c_ospeed);
    return buf;
}

}  // namespace

World::World()
{
    double utc = 1798225200.370;  // 2026-12-25 19:00:00.370 UTC, unless the test names its own instant
    std::string u = env("SIMWORLD_UTC");
    if (!u.empty() && !scenario::parseutc(u, utc)) fail("bad SIMWORLD_UTC: " + u);
    // A double near 1.8e9 resolves only about a quarter of a microsecond, so the fraction is
    // rounded to whole microseconds: .370 becomes exactly 370000000 ns.
    double whole = std::floor(utc);
    Nanos frac = static_cast<Nanos>(std::llround((utc - whole) * 1e6)) * 1000;
    start_ = now_ = kUptime + frac;
    // The uptime is taken off here and is part of now_, so utcat(start_) gives back the chosen
    // instant, fraction included.
    utc0_ = static_cast<Nanos>(whole) * peer::kSec - kUptime;

    devpath_ = env("SIMWORLD_DEVICE");
    std::vector<std::string> args, other;
    std::istringstream in(env("SIMWORLD_PEERS"));
    for (std::string a; in >> a;) args.push_back(a);
    std::string err = dorp::parse(args, {}, setup_, other);
    if (!err.empty() || !other.empty()) fail("SIMWORLD_PEERS: " + (err.empty() ? "unknown option " + other[0] : err));

    std::string late = env("SIMWORLD_LATE");  // MICROSECONDS[/EVERY]
    if (!late.empty()) {
        char *end = nullptr;
        // "500/3" makes every third wait that reaches its deadline a candidate for up to 500000 ns
        // of lateness, by the wait's number; "500" alone leaves lateevery_ at 1.
        latewake_ = static_cast<Nanos>(std::strtol(late.c_str(), &end, 10)) * 1000;
        if (*end == '/') lateevery_ = std::strtoul(end + 1, &end, 10);
        if (*end || latewake_ < 0 || lateevery_ < 1) fail("bad SIMWORLD_LATE: " + late);
    }

    std::string what = env("SIMWORLD_EVENT");
    if (!what.empty()) {
        if (int sig = signalnamed(what)) {
            happening_.kind = Happening::Signal;
            happening_.sig = sig;
        } else if (what == "hangup") {
            happening_.kind = Happening::Hangup;
        } else if (what.starts_with("stop:")) {
            happening_.kind = Happening::Stop;
            char *end = nullptr;
            double secs = std::strtod(what.c_str() + 5, &end);
            if (*end || !(secs > 0)) fail("bad SIMWORLD_EVENT: " + what);
            // "stop:2.5" gives 2500000000 ns. Zero is refused here, though it is a valid moment in
            // SIMWORLD_WHEN.
            happening_.stopfor = static_cast<Nanos>(std::llround(secs * 1e9));
        } else if (what.starts_with("pause:")) {
            happening_.kind = Happening::Pause;
            happening_.pausefile = what.substr(6);
        } else {
            fail("bad SIMWORLD_EVENT: " + what);
        }
        parsewhen(env("SIMWORLD_WHEN"), happening_);
        // The moment was parsed as an offset from the start, but it is compared with now_, which
        // begins at kUptime. For the other kinds of moment this value is not read before writing()
        // replaces it.
        happening_.at += start_;
    }
    statspath_ = env("SIMWORLD_STATS");
    portpath_ = env("SIMWORLD_PORT");
    // A process this one starts finds the world in its environment too.
    std::string root = env("SIMWORLD_PID");
    // The first process publishes its pid; one that finds the variable set takes that pid as the
    // root, which is how finish() tells a child from it.
    rootpid_ = root.empty() ? ::getpid() : std::atoi(root.c_str());
    if (root.empty()) ::setenv("SIMWORLD_PID", std::to_string(rootpid_).c_str(), 1);
    tracepath_ = env("SIMWORLD_TRACE");
    if (!tracepath_.empty() && !(trace_ = std::fopen(tracepath_.c_str(), "w"))) fail(tracepath_ + ": cannot write");
}

World::~World() = default;

void World::at(Nanos when, int owner, std::function<void()> fn)
{
    // An instant already past is moved up to now, and the sequence number keeps events of the same
    // instant in the order they were scheduled.
    events_.emplace(std::make_pair(when > now_ ? when : now_, seq_++), std::make_pair(owner, std::move(fn)));
}

void World::drop(int owner)
{
    std::erase_if(events_, [owner](const auto &e) { return e.second.first == owner; });
}

void World::rundue(Nanos until)
{
    while (!events_.empty() && events_.begin()->first.first <= until) {
        // The event leaves the map before its function runs, so the function may schedule more
        // events or drop its own owner. What it adds up to `until` still runs in this loop.
        auto node = events_.extract(events_.begin());
        // Set before the function is called, so that now() inside it reads the event's own
        // instant; the clock never steps back.
        if (node.key().first > now_) now_ = node.key().first;
        node.mapped().second();
    }
    if (until > now_) now_ = until;
}

bool World::call()
{
    ++calls;
    rundue(now_ + kCallCost);
    return !check();
}

bool World::waituntil(Nanos deadline, const std::function<bool()> &ready, bool *signalled)
{
    ++waits;
    Nanos from = now_;
    bool r = false, sig = false;
    for (;;) {
        // Asked before any time passes, so a wait whose condition already holds costs nothing.
        if ((r = ready())) break;
        Nanos next = events_.empty() ? kNever : events_.begin()->first.first;
        // The happening is not in the event queue, so its instant is merged in here; otherwise the
        // clock would leap over it to the next event.
        if (happening_.kind != Happening::None && !happening_.done && happening_.when == Happening::At &&
            happening_.at < next)
            next = happening_.at > now_ ? happening_.at : now_;
        // On a tie the deadline wins, yet rundue() still runs the events of that very instant and
        // ready() is asked again afterwards, so data arriving exactly at the deadline counts as
        // ready.
        if (deadline >= 0 && deadline <= next) {
            rundue(deadline);
            if (latewake_ > 0 && waits % lateevery_ == 0) {
                // Late by a share of the most that changes from wait to
                // wait, as the load of a machine does (the same shares in
                // every run).
                std::uint64_t z = (waits + 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                ++late;
                // The modulus is latewake_ + 1, so the delay lies between 0 and latewake_
                // inclusive.
                rundue(now_ + static_cast<Nanos>((z ^ (z >> 31)) % std::uint64_t(latewake_ + 1)));
            }
            // Both results are kept: a wait can end ready and signalled at once.
            sig = check();
            r = ready();
            break;
        }
        // Reached only without a deadline, since any deadline is at most kNever.
        if (next == kNever) fail("the program waits for ever: nothing is due to happen");
        rundue(next);
        if ((sig = check())) break;
    }
    if (trace_) std::fprintf(trace_, "wait %lld %lld %lld %s\n", static_cast<long long>(from - start_),
                             static_cast<long long>(now_ - start_),
                             static_cast<long long>(deadline < 0 ? -1 : deadline - start_),
                             sig ? "signal" : r ? "ready" : "timeout");
    if (signalled) *signalled = sig;
    return r;
}

bool World::outputholds()
{
    struct stat st;
    if (::fstat(1, &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) <= outseen_) return false;
    // Standard output opened once more, to read (straight from the kernel:
    // the program's own open is the world's).
    if (outfd_ < 0) outfd_ = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/fd/1", O_RDONLY | O_CLOEXEC));
    std::string more(std::size_t(st.st_size) - outseen_, '\0');
    ssize_t n = ::pread(outfd_, more.data(), more.size(), static_cast<off_t>(outseen_));
    // outseen_ has not moved yet, so a failed read is tried again on the next check.
    if (n <= 0) return false;
    outseen_ += std::size_t(n);
    outtail_ += more.substr(0, std::size_t(n));
    bool found = outtail_.find(happening_.text) != std::string::npos;
    // Keeps as many bytes as the text has, so that a text split between two reads is found: "REA"
    // and then "DY" still match "READY".
    if (outtail_.size() > happening_.text.size()) outtail_.erase(0, outtail_.size() - happening_.text.size());
    return found;
}

void World::writing(int fd, bool after)
{
    Happening &h = happening_;
    if (h.done || (h.when != Happening::BeforeWrite && h.when != Happening::AfterWrite)) return;
    char link[4096];
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(self.c_str(), link, sizeof link - 1);
    if (n <= 0) return;
    std::string path(link, std::size_t(n));
    if (path.substr(path.rfind('/') + 1) != h.text) return;
    // Counted on the call before the write only, so both calls around one write see the same
    // number. With count 2, BeforeWrite fires ahead of the second write and AfterWrite just behind
    // it.
    if (!after) ++writes_;
    if (writes_ == h.count && (h.when == Happening::AfterWrite) == after) {
        h.when = Happening::At;  // now
        h.at = now_;
        check();
    }
}

bool World::check()
{
    Happening &h = happening_;
    if (h.kind == Happening::None || h.done) return false;
    bool due = h.when == Happening::At ? now_ >= h.at : h.when == Happening::Output && outputholds();
    if (!due) return false;
    // Marked first because the action can come back here: a signal handler may call the world, and
    // a stop runs events.
    h.done = true;
    h.happened = now_ - start_;
    if (trace_) std::fprintf(trace_, "happening %lld\n", static_cast<long long>(now_ - start_));
    switch (h.kind) {
    case Happening::Signal: {
        if (trace_) std::fflush(trace_);
        struct sigaction now {};
        ::sigaction(h.sig, nullptr, &now);
        if (h.sig != SIGKILL && now.sa_handler == SIG_IGN) return false;  // as if it never came
        bool dies = h.sig == SIGKILL || (now.sa_handler == SIG_DFL && deadly(h.sig));
        // The kernel closes a dying process's files: the device's last
        // close, and the world's record of it.
        if (dies) finish();
        ::raise(h.sig);
        return !dies;
    }
    case Happening::Hangup:
        for (auto &[fd, d] : devices_) d->hangup();
        return false;
    case Happening::Stop:
        // The program does nothing meanwhile; what the line brings waits in the device.
        rundue(now_ + h.stopfor);
        return false;
    case Happening::Pause: {
        // The .paused file tells the test that the program has got here. The loop then looks for
        // the file itself about every millisecond, and gives up after 60000 tries and goes on.
        if (FILE *f = std::fopen((h.pausefile + ".paused").c_str(), "w")) std::fclose(f);
        // Real time passes, virtual time does not, until the test lets the program go on.
        for (int i = 0; i < 60000 && ::access(h.pausefile.c_str(), F_OK) != 0; ++i) {
            timespec ms{0, 1000000};
            ::syscall(SYS_nanosleep, &ms, nullptr);
        }
        return false;
    }
    case Happening::None: break;
    }
    return false;
}

Device *World::device(int fd) const
{
    auto d = devices_.find(fd);
    return d == devices_.end() ? nullptr : d->second.get();
}

Device *World::opendevice(int fd, int flags)
{
    if (exclusive() && !mayopenexclusive()) {
        settings_ += "open refused: exclusive\n";
        errno = EBUSY;
        return nullptr;
    }
    // A refused open has returned by now, so it uses up no session number.
    auto d = std::make_unique<Device>(*this, setup_, ++sessions_, flags);
    settings_ += "open " + settingstext(d->settings()) + " exclusive " + std::to_string(exclusive()) + "\n";
    // devices_ owns the device; the pointer handed out is good until closedevice() erases the
    // entry.
    return (devices_[fd] = std::move(d)).get();
}

void World::closedevice(int fd)
{
    auto d = devices_.find(fd);
    if (d == devices_.end()) return;
    // Comes before the settings and modem lines are read, so the record shows them as the last
    // close left them.
    d->second->lastclose();
    char lines[64];
    int m = d->second->modemlines();
    std::snprintf(lines, sizeof lines, " exclusive %d dtr %d", exclusive(), (m & TIOCM_DTR) != 0);
    settings_ += "close " + settingstext(d->second->settings()) + lines + "\n";
    devices_.erase(d);
}

void World::noteset(const termios2 &t) { settings_ += "set " + settingstext(t) + "\n"; }

bool World::exclusive() const
{
    if (portpath_.empty()) return exclusive_;
    // The file's presence is the flag; its content is not read.
    return ::access(portpath_.c_str(), F_OK) == 0;
}

void World::setexclusive(bool on)
{
    exclusive_ = on;
    if (portpath_.empty()) return;
    if (!on) {
        ::unlink(portpath_.c_str());
    } else if (FILE *f = std::fopen(portpath_.c_str(), "w")) {
        std::fprintf(f, "exclusive %d\n", static_cast<int>(::getpid()));
        std::fclose(f);
    }
}

void World::finish()
{
    while (!devices_.empty()) closedevice(devices_.begin()->first);
    if (trace_) std::fclose(trace_);
    // Cleared so that a later wait or a second finish() does not touch the closed file.
    trace_ = nullptr;
    if (statspath_.empty()) return;
    std::string path = statspath_;
    // A child adds its own pid, as in "stats.4321", and so does not overwrite the record of the
    // root process.
    if (::getpid() != rootpid_) path += "." + std::to_string(::getpid());
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "virtual %.9f\ncalls %llu\nwaits %llu\nlate %llu\n%s", double(now_ - start_) * 1e-9,
                 static_cast<unsigned long long>(calls), static_cast<unsigned long long>(waits),
                 static_cast<unsigned long long>(late), settings_.c_str());
    if (happening_.happened >= 0) std::fprintf(f, "happening %.9f\n", double(happening_.happened) * 1e-9);
    std::fclose(f);
}

namespace {
bool making = false;
}

bool building() { return making; }

World &world()
{
    // Never destroyed: the program's own ends use it to the last. What
    // its making calls of the world goes to the real one.
    static World *w = [] {
        // Calling world() from inside the constructor would re-enter the initialisation of w,
        // which C++ leaves undefined; building() lets calls made meanwhile turn aside.
        making = true;
        World *made = new World;
        making = false;
        return made;
    }();
    return *w;
}

}  // namespace simworld
