// FreeDOS on QEMU's PC, as a DOS and a BIOS nobody here wrote, where clock
// sets take: a copy of the FreeDOS boot floppy with the program, its files
// and an AUTOEXEC.BAT of the test's commands on it, booted headless with
// COM1 on a TCP socket and COM2 on a file that the batch writes when it is
// done; the files read back from the floppy after QEMU ends. And the whole
// calls of the program on it, against dorpsim, as the FreeDOS tests play
// and check them.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/dos_fixture.h"
#include "tests/support/dosbatch.h"
#include "tests/support/dosbox.h"
#include "tests/support/machinelock.h"
#include "tests/support/played.h"
#include "tests/support/process.h"

namespace freedos {

namespace fs = std::filesystem;

// The boot floppy: KRONDAL_FREEDOS_IMAGE, else the one beside the sources.
inline fs::path image()
{
    const char *e = std::getenv("KRONDAL_FREEDOS_IMAGE");
    return e && *e ? fs::path(e) : fs::path(KRONDAL_FREEDOS_DEFAULT);
}

// Why FreeDOS cannot run here; empty when it can.
inline std::string unavailable(const std::vector<std::string> &programs)
{
    if (!dosbox::onpath("qemu-system-i386")) return "qemu-system-i386 is not installed (Debian: qemu-system-x86)";
    if (!dosbox::onpath("mcopy") || !dosbox::onpath("mdel")) return "mtools is not installed";
    if (!fs::exists(image())) return "no FreeDOS boot floppy at " + image().string();
    for (const auto &p : programs)
        if (!fs::exists(dosbox::com(p))) return dosbox::com(p).string() + " is not built (no DOS tool chain or run-time)";
    return "";
}

// Local time `offset` seconds from now in the POSIX zone `tz`, as QEMU's
// -rtc base= takes it.
inline std::string rtcbase(const std::string &tz, double offset)
{
    std::string old = std::getenv("TZ") ? std::getenv("TZ") : "";
    bool had = std::getenv("TZ") != nullptr;
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(offset);
    std::tm tm{};
    localtime_r(&t, &tm);
    if (had) ::setenv("TZ", old.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// One of the machine's QEMU places (machinelock.h), held while it exists.
// A FreeDOS program polls without ever halting, so each QEMU takes all the
// processor it gets; its clock follows the host's (QEMU's timers do), and
// stays right only while QEMU gets the processor at every tick. Shared,
// they do not: ten at once kept time on two processors of their own, but
// not beside the other tests, and on one processor they fell seconds
// behind. So a set of processors has a place for each but one, which the
// rest of the tests keep (one place on two). (Held to a fixed speed by
// -icount, QEMU needs less, but its guest's clock then runs by the
// instructions it gets through and falls behind on a busy machine.)
// A build's sessions queue for its places (Queue); the wait for a place
// is then for another build's tests on the same processors, and it is
// bounded: a test that gets no place in time says so, with who held them.
class Place : public machinelock::Lock {
public:
    explicit Place(std::chrono::seconds limit) : Lock(name(), places(), limit) {}
    static std::string holders() { return Lock::holders(name(), places()); }
    static int places() { return std::max(static_cast<int>(cores().size()) - 1, 1); }

private:
    // The processors this process may run on.
    static std::vector<int> cores()
    {
        std::vector<int> c;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0)
            for (int i = 0; i < CPU_SETSIZE; ++i)
                if (CPU_ISSET(i, &set)) c.push_back(i);
        return c;
    }
    // The places of one set of processors ("qemu-0-1" for taskset -c 0,1):
    // builds kept to other processors do not wait for each other.
    static std::string name()
    {
        std::string n = "qemu";
        for (int i : cores()) n += "-" + std::to_string(i);
        return n;
    }
};

// A build's sessions, played at once (played.h), take turns at its places
// in the folder they are played in, for as long as the others take.
class Queue : public machinelock::Lock {
public:
    explicit Queue(const fs::path &played) : Lock("qemu-turn", Place::places(), std::chrono::hours(1), played) {}
};

// How long a session waits for a place.
constexpr std::chrono::seconds kPlaceWait{80};
// What a session that got none says, first.
constexpr char kNoPlace[] = "no QEMU place on this machine";

// The load average of the last minute, to say how busy the machine was.
inline std::string load()
{
    std::string s = proc::slurp("/proc/loadavg");
    return s.substr(0, s.find(' '));
}

class Session {
public:
    // The folder is made empty and gets a copy of the floppy with room made
    // on it (programs the tests do not need). `fresh` false: the folder of
    // a session played before, kept as it was, to read.
    explicit Session(fs::path dir, bool fresh = true) : dir_(std::move(dir)), floppy_(dir_ / "floppy.img")
    {
        if (!fresh) return;
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "back");
        fs::copy_file(image(), floppy_);
        fs::permissions(floppy_, fs::perms::owner_read | fs::perms::owner_write);
        mtools({"mdel", "-i", floppy_.string(), "::/VIM.EXE", "::/NASM.EXE", "::/PRIMES.EXE"});
    }

    // QEMU's -serial for COM1 ("tcp:127.0.0.1:PORT"); COM2 is the batch's end.
    std::string com1 = "null";
    // The real-time clock at start, FreeDOS boots with it: the local time
    // in the POSIX zone `zone`, `offset` seconds from the instant QEMU starts.
    std::string zone = "UTC0";
    double offset = 0;

    const fs::path &dir() const { return dir_; }
    // A file in the floppy's root (8.3 name).
    void put(const std::string &name, const std::string &text) const
    {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        mtools({"mcopy", "-o", "-i", floppy_.string(), p.string(), "::/" + name});
    }
    void install(const std::string &program) const { put(program + ".COM", proc::slurp(dosbox::com(program))); }
    // A file of the floppy's root after the run ("" when there is none).
    std::string get(const std::string &name) const
    {
        fs::path p = dir_ / "back" / name;
        fs::remove(p);
        mtools({"mcopy", "-n", "-i", floppy_.string(), "::/" + name, p.string()});
        return proc::slurp(p);
    }

    // Called about every 100 ms while the batch runs: the test's hand on
    // the keyboard, which presses keys (sendkey) at moments it chooses.
    // Set, QEMU's monitor listens on a socket of the folder.
    std::function<void()> watch;
    // Presses a key through QEMU's monitor, as its sendkey names it
    // ("ctrl-c", "ctrl-pause"); returns once the monitor has taken it.
    void sendkey(const std::string &key) const
    {
        // Reached through the folder's descriptor: a socket's path has
        // room for 107 characters, the build's folders can have more.
        int at = ::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "/proc/self/fd/%d/mon.sock", at);
        bool connected = at >= 0 && fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        if (at >= 0) ::close(at);
        if (!connected) {
            if (fd >= 0) ::close(fd);
            return;
        }
        std::string cmd = "sendkey " + key + "\n", heard;
        ssize_t put = ::write(fd, cmd.data(), cmd.size());
        (void)put;
        // The monitor's prompt once more after the command: the key is in.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::size_t first = std::string::npos;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            heard.append(buf, static_cast<std::size_t>(n));
            first = heard.find("(qemu)");
            if (first != std::string::npos && heard.find("(qemu)", first + 1) != std::string::npos) break;
        }
        ::close(fd);
    }

    // The batch AUTOEXEC.BAT runs (see dosbatch::Batch).
    void run(const std::string &command, const std::string &tag) { batch_.run(command, tag); }
    void line(const std::string &text) { batch_.line(text); }

    // Boots FreeDOS over the batch: "" once it has ended, else why not
    // (no place within kPlaceWait, or not ended after `limit`).
    std::string start(std::chrono::seconds limit)
    {
        dosbatch::Batch bat;
        bat.line("@echo off");
        put("AUTOEXEC.BAT", bat.text() + batch_.text() + "echo DONE >COM2\r\n");
        fs::path done = dir_ / "com2.txt";
        std::vector<std::string> argv = {
            "/bin/sh", "-c",
            std::string(dosbox::kRealtime) + "qemu-system-i386 -nodefaults -display none -monitor \"$3\" -nic none -m 16 -cpu 486 "
            "-drive file=floppy.img,format=raw,if=floppy -boot a -no-reboot "
            "-serial \"$1\" -serial file:com2.txt -rtc base=\"$2\"",
            "qemu", com1};
        Queue turn(dir_.parent_path());
        Place place(kPlaceWait);
        if (!place.held())
            return std::string(kNoPlace) + " within " + std::to_string(kPlaceWait.count()) + " s: all " +
                   std::to_string(Place::places()) + " were held by other tests (" + Place::holders() +
                   "), load average " + load();
        argv.push_back(rtcbase(zone, offset));
        argv.push_back(watch ? "unix:mon.sock,server,nowait" : "none");
        auto begin = std::chrono::steady_clock::now();
        proc::Process qemu(dir_, argv, {}, "qemu");
        while (proc::slurp(done).find("DONE") == std::string::npos) {
            if (std::chrono::steady_clock::now() - begin > limit)
                return "FreeDOS did not end within " + std::to_string(limit.count()) + " s (load average " + load() +
                       "; a session takes 40 to 100 s while its QEMU keeps time)";
            if (watch) watch();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::ofstream(dir_ / "seconds.txt") << seconds << "\n";
        return "";  // QEMU is stopped as `qemu` goes
    }
    // From QEMU's start to the batch's end, seconds.
    double seconds() const { return std::atof(proc::slurp(dir_ / "seconds.txt").c_str()); }

    // What the command TAG printed, and its exit status (-1: none recorded).
    std::string out(const std::string &tag) const { return get(tag + ".OUT"); }
    int status(const std::string &tag) const { return dosbatch::status(get(tag + ".RC")); }

private:
    void mtools(const std::vector<std::string> &argv) const
    {
        std::vector<std::string> a = {"/usr/bin/env"};
        a.insert(a.end(), argv.begin(), argv.end());
        proc::Process p(dir_, a, {{"MTOOLS_SKIP_CHECK", "1"}}, "mtools");
        p.wait(std::chrono::seconds(30));
    }

    fs::path dir_, floppy_;
    dosbatch::Batch batch_;
};

// The number the tests' configurations dial.
const char kNumber[] = "T5551234";
// The zone of the tests' configurations.
const char kMountain[] = "MST7MDT,M3.2.0,M11.1.0";

using Files = std::vector<std::pair<std::string, std::string>>;

// One session of whole calls: a FreeDOS of its own in `dir` with the
// program on it and its clocks 30 s behind Mountain time, dorpsim's modem
// and service (with `dorpargs`, answering in a second) behind COM1, and
// the files `files`. `batch` writes the batch. `watch`, when given, is the
// session's watch (Session::watch) with dorpsim at hand, and `ended` sees
// dorpsim once the batch has ended. "" once the batch has ended, else why
// not; "" too where FreeDOS cannot run, as its test skips then.
inline std::string boot(const fs::path &dir, std::vector<std::string> dorpargs, const Files &files,
                        const std::function<void(Session &)> &batch, int seconds,
                        const std::function<void(Session &, const dostest::Dorpsim &)> &watch = {},
                        const std::function<void(const dostest::Dorpsim &)> &ended = {})
{
    if (!unavailable({dostest::kProgram}).empty()) return "";
    Session s(dir);
    s.install(dostest::kProgram);
    dorpargs.insert(dorpargs.end(), {"--dial-time", "1"});
    dostest::Dorpsim dorp(s.dir(), dorpargs);
    if (dorp.port().empty()) return "dorpsim gave no port: " + dorp.out();
    s.com1 = "tcp:127.0.0.1:" + dorp.port();
    for (const auto &[name, text] : files) s.put(name, text);
    batch(s);
    s.zone = kMountain;
    s.offset = -dostest::kBehindBy;
    if (watch) s.watch = [&] { watch(s, dorp); };
    std::string why = s.start(std::chrono::seconds(seconds));
    if (ended) ended(dorp);
    return why;
}

// The fixture of a test whose session boot() played (played::add): the
// test checks what the session left, in s_. A session that found no QEMU
// place in time is not its test's to judge (another build's FreeDOS tests
// had them): the test skips; any other problem fails it, with told().
class Played : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why = unavailable({dostest::kProgram});
        if (!why.empty()) GTEST_SKIP() << why;
        const auto *t = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test = t->test_suite_name() + std::string(".") + t->name();
        s_ = std::make_unique<Session>(played::folder(test), false);
        std::string problem = played::problem(test);
        if (problem.starts_with(kNoPlace)) GTEST_SKIP() << problem;
        ASSERT_EQ(problem, "") << told();
        std::printf("FreeDOS in QEMU: %.1f s from start to the batch's end\n", s_->seconds());
    }
    void TearDown() override
    {
        if (s_ && !HasFailure()) fs::remove_all(s_->dir());
    }
    // What a session that went wrong left to tell, beside its problem.
    virtual std::string told() const { return ""; }
    std::unique_ptr<Session> s_;
};

}  // namespace freedos
