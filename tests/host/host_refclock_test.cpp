// The reference clock of the Linux build: the shared-memory segment read
// back as a time daemon reads it, by the documented offsets and not by the
// writer's own declaration; the command line that turns the mode on.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/options.h"
#include "platform/host/refclock.h"
#include "platform/host/shm.h"

namespace {

// The segment as the daemons lay it out on a 64-bit Linux: byte offsets.
enum : std::size_t {
    kMode = 0, kCount = 4, kClockSec = 8, kClockUsec = 16, kRecvSec = 24, kRecvUsec = 32, kLeap = 36,
    kPrecision = 40, kNsamples = 44, kValid = 48, kClockNsec = 52, kRecvNsec = 56, kSize = 96,
};

// A unit of this test process alone, away from those a machine's daemon uses.
int testunit(int k) { return 100 + (::getpid() * 2 + k) % 150; }

key_t keyof(int unit) { return static_cast<key_t>(0x4E545030 + unit); }

void removeunit(int unit)
{
    int id = ::shmget(keyof(unit), 0, 0);
    if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
}

// A reader's view of the unit's segment, attached on its own.
struct Reader {
    explicit Reader(int unit)
    {
        int id = ::shmget(keyof(unit), 0, 0);
        EXPECT_GE(id, 0) << std::strerror(errno);
        if (id < 0) return;
        shmid_ds ds{};
        ::shmctl(id, IPC_STAT, &ds);
        size = ds.shm_segsz;
        mode = ds.shm_perm.mode & 0777;
        void *p = ::shmat(id, nullptr, 0);
        if (p != reinterpret_cast<void *>(-1)) base = static_cast<unsigned char *>(p);
    }
    ~Reader()
    {
        if (base) ::shmdt(base);
    }
    template <class T> T get(std::size_t off) const
    {
        T v;
        std::memcpy(&v, base + off, sizeof v);
        return v;
    }
    int word(std::size_t off) const
    {
        return reinterpret_cast<std::atomic<int> *>(base + off)->load(std::memory_order_seq_cst);
    }
    void clear(std::size_t off) { reinterpret_cast<std::atomic<int> *>(base + off)->store(0); }

    struct Sample {
        std::int64_t clocksec, recvsec;
        int clockusec, recvusec, leap, precision;
        unsigned clocknsec, recvnsec;
    };
    // A mode-1 read: count before and after the copy must agree and valid
    // be set; the sample is then taken and valid cleared.
    bool take(Sample &s)
    {
        int before = word(kCount);
        if (!word(kValid)) return false;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        s = {get<std::int64_t>(kClockSec), get<std::int64_t>(kRecvSec), get<int>(kClockUsec), get<int>(kRecvUsec),
             get<int>(kLeap), get<int>(kPrecision), get<unsigned>(kClockNsec), get<unsigned>(kRecvNsec)};
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (word(kCount) != before) return false;
        clear(kValid);
        return true;
    }

    unsigned char *base = nullptr;
    std::size_t size = 0;
    unsigned mode = 0;
};

// A unit made afresh by the writer, and a reader on it.
class HostRefclockFresh : public ::testing::Test {
protected:
    void open(int k)
    {
        unit = testunit(k);
        removeunit(unit);
        std::string why;
        ASSERT_TRUE(w.attach(unit, why)) << why;
        reader = std::make_unique<Reader>(unit);
        ASSERT_NE(reader->base, nullptr);
    }
    void TearDown() override
    {
        reader.reset();
        removeunit(unit);
    }
    int unit = -1;
    host::ShmUnit w;
    std::unique_ptr<Reader> reader;
};

TEST_F(HostRefclockFresh, ASampleReadBackByTheDocumentedLayout)
{
    EXPECT_EQ(sizeof(host::ShmTime), std::size_t(kSize));
    ASSERT_NO_FATAL_FAILURE(open(0));
    Reader &r = *reader;
    EXPECT_EQ(r.size, std::size_t(kSize));
    EXPECT_EQ(r.mode, 0666u) << "a unit from 2 on is open to writers without privilege";
    EXPECT_EQ(r.word(kValid), 0);

    // 2026-12-25 16:38:52 UTC, received 0.250 s early, 123 ns past.
    const std::int64_t ref = 1798216732;
    w.write({ref * 1000000000, (ref - 1) * 1000000000 + 750000123, 1, -6});
    EXPECT_EQ(r.get<int>(kMode), 1);
    EXPECT_EQ(r.word(kCount) % 2, 0) << "count is bumped before and after";
    EXPECT_EQ(r.word(kCount), 2);
    Reader::Sample s{};
    ASSERT_TRUE(r.take(s));
    EXPECT_EQ(s.clocksec, ref);
    EXPECT_EQ(s.clockusec, 0);
    EXPECT_EQ(s.clocknsec, 0u);
    EXPECT_EQ(s.recvsec, ref - 1);
    EXPECT_EQ(s.recvusec, 750000);
    EXPECT_EQ(s.recvnsec, 750000123u);
    EXPECT_EQ(s.leap, 1);
    EXPECT_EQ(s.precision, -6);
    EXPECT_EQ(r.get<int>(kNsamples), 0);
    EXPECT_FALSE(r.take(s)) << "a sample is taken once";

    // A receive time before 1970 splits with its nanoseconds positive.
    w.write({0, -1, 0, -9});
    ASSERT_TRUE(r.take(s));
    EXPECT_EQ(s.recvsec, -1);
    EXPECT_EQ(s.recvnsec, 999999999u);
    EXPECT_EQ(r.word(kCount), 4);
}

TEST_F(HostRefclockFresh, AReaderNeverTakesAHalfWrittenSample)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    Reader &r = *reader;
    // Every sample written has its receive time 3 s and 7 ns behind its
    // reference: a read that mixes two samples shows another gap.
    // The writer goes on until the reader has taken 2000, or 5 s pass: on
    // a starved machine, where the two threads share a core, the reader
    // gets a turn only at the scheduler's slices (a few hundred in 5 s).
    std::atomic<int> taken{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (std::int64_t i = 1; taken < 2000 && std::chrono::steady_clock::now() < until; ++i) {
            std::int64_t ref = i * 1000000000 + (i * 7919) % 1000000000;
            w.write({ref, ref - 3000000007, 0, -6});
        }
        done = true;
    });
    int mixed = 0;
    while (!done) {
        Reader::Sample s;
        if (!r.take(s)) continue;
        ++taken;
        std::int64_t ref = s.clocksec * 1000000000 + s.clocknsec;
        std::int64_t recv = s.recvsec * 1000000000 + s.recvnsec;
        if (ref - recv != 3000000007) ++mixed;
    }
    writer.join();
    EXPECT_GE(taken, 100);  // enough reads to have met writes
    EXPECT_EQ(mixed, 0) << "of " << taken;
}

TEST(HostRefclockShm, RootsUnitsAreNeverMadeByTheWriter)
{
    for (int unit : {0, 1}) {
        if (::shmget(keyof(unit), 0, 0) >= 0) {
            std::printf("unit %d is there already (a daemon on this machine): not tried\n", unit);
            continue;
        }
        std::string why;
        host::ShmUnit w;
        EXPECT_FALSE(w.attach(unit, why));
        EXPECT_NE(why.find("made by the time daemon"), std::string::npos) << why;
        EXPECT_LT(::shmget(keyof(unit), 0, 0), 0) << "unit " << unit << " was made";
    }
}

// What a writer without privilege may do with a segment that root (the
// daemon) made with `perm`: 0 attached, else the errno of the attach.
int asnobody(int unit, int perm, std::string &why)
{
    int id = ::shmget(keyof(unit), sizeof(host::ShmTime), IPC_CREAT | IPC_EXCL | perm);
    if (id < 0) return -1;
    int pipefd[2];
    if (::pipe(pipefd) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        int rc = 99;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            host::ShmUnit w;
            std::string reason;
            rc = w.attach(unit, reason) ? 0 : 1;
            if (rc == 0) w.write({1, 2, 0, -6});
            (void)!::write(pipefd[1], reason.data(), reason.size());
        }
        ::_exit(rc);
    }
    ::close(pipefd[1]);
    char buf[512];
    ssize_t n = ::read(pipefd[0], buf, sizeof buf);
    why.assign(buf, n > 0 ? std::size_t(n) : 0);
    ::close(pipefd[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    shmid_ds ds{};
    ::shmctl(id, IPC_STAT, &ds);
    ::shmctl(id, IPC_RMID, nullptr);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(HostRefclockShm, AWriterWithoutPrivilegeWritesTheUnitsOpenToIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root: not tried";
    int unit = testunit(3);
    removeunit(unit);
    std::string why;
    EXPECT_EQ(asnobody(unit, 0666, why), 0) << why;
    // chrony's default mode: root's alone, and the writer says what to change.
    EXPECT_EQ(asnobody(unit, 0600, why), 1);
    EXPECT_NE(why.find("perm=0666"), std::string::npos) << why;
}

TEST(HostRefclockShm, ASegmentTooSmallIsRefused)
{
    int unit = testunit(2);
    removeunit(unit);
    int id = ::shmget(keyof(unit), 16, IPC_CREAT | 0666);
    ASSERT_GE(id, 0);
    std::string why;
    host::ShmUnit w;
    EXPECT_FALSE(w.attach(unit, why));
    EXPECT_NE(why.find("smaller"), std::string::npos) << why;
    ::shmctl(id, IPC_RMID, nullptr);
}

TEST(HostRefclock, PrecisionOfOneCharacterOnTheLine)
{
    struct {
        int baud, precision;
    } cases[] = {{300, -4}, {1200, -6}, {2400, -7}, {9600, -9}, {19200, -10}, {0, -6}};
    for (const auto &k : cases) EXPECT_EQ(host::serialprecision(k.baud), k.precision) << k.baud;
}

// The hint after a failed attach speaks of the unit asked for: units 0 and
// 1 are the daemon's and root's, a higher one is made open unless the
// daemon made it first with its own mode.
TEST(HostRefclockOptions, AttachHintFitsTheUnit)
{
    const struct {
        int unit, err;
        const char *hint;  // in the reason, or null for none
        const char *not_;  // never in it
    } cases[] = {
        {0, ENOENT, "units 0 and 1 are made by the time daemon", nullptr},
        {1, EACCES, "units 0 and 1 are root's", "perm=0666"},
        {8, EACCES, "perm=0666", "units 0 and 1"},
        {8, ENOENT, nullptr, "units 0 and 1"},
        {2, EINVAL, "smaller than a reference clock's", "units 0 and 1"},
    };
    for (const auto &c : cases) {
        std::string why = host::shmwhy(c.unit, c.err);
        SCOPED_TRACE(std::to_string(c.unit) + ": " + why);
        EXPECT_EQ(why.rfind(std::strerror(c.err), 0), 0u);
        if (c.hint) {
            EXPECT_NE(why.find(c.hint), std::string::npos);
        } else {
            EXPECT_EQ(why, std::strerror(c.err));
        }
        if (c.not_) {
            EXPECT_EQ(why.find(c.not_), std::string::npos);
        }
    }
}

TEST(HostRefclockOptions, TheLinuxBuildsOwnOptionsComeOffTheCommandLine)
{
    struct Case {
        std::vector<std::string> args;
        int shm, samples;
        bool help;
        std::vector<std::string> rest;  // after argv[0]
        std::string error;
        bool rtc = false;
    } cases[] = {
        {{}, -1, 16, false, {}, ""},
        {{"-d"}, -1, 16, false, {"-d"}, ""},
        {{"--shm", "2", "-d"}, 2, 16, false, {"-d"}, ""},
        {{"-d", "--shm", "0", "--samples", "40", "x"}, 0, 40, false, {"-d", "x"}, ""},
        {{"--help", "-d"}, -1, 16, true, {"-d"}, ""},
        {{"--shm"}, -1, 16, false, {}, "bad value for --shm (a unit 0 to 255)"},
        {{"--shm", "256"}, -1, 16, false, {}, "bad value for --shm (a unit 0 to 255)"},
        {{"--shm", "2x"}, -1, 16, false, {}, "bad value for --shm (a unit 0 to 255)"},
        {{"--shm", "-1"}, -1, 16, false, {}, "bad value for --shm (a unit 0 to 255)"},
        {{"--shm", "3", "--samples", "0"}, 3, 16, false, {}, "bad value for --samples (1 to 999)"},
        {{"--samples", "5"}, -1, 5, false, {}, "--samples needs --shm"},
        {{"--rtc", "--shm", "2"}, 2, 16, false, {}, "", true},
        {{"--rtc", "-d"}, -1, 16, false, {"-d"}, "--rtc needs --shm"},
        // A second unit or count is refused, not taken over the first.
        {{"--shm", "2", "--shm", "3"}, -1, 16, false, {}, "--shm given twice"},
        {{"--shm", "2", "--samples", "5", "--samples", "6"}, -1, 16, false, {}, "--samples given twice"},
        // What the program itself takes is passed on as it stands.
        {{"-dx", "--shmx"}, -1, 16, false, {"-dx", "--shmx"}, ""},
    };
    for (const Case &k : cases) {
        std::vector<std::string> all{"krondal"};
        all.insert(all.end(), k.args.begin(), k.args.end());
        std::vector<char *> argv;
        for (auto &a : all) argv.push_back(a.data());
        host::Options o = host::parseoptions(static_cast<int>(argv.size()), argv.data());
        std::string shown;
        for (const auto &a : k.args) shown += a + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(o.error, k.error);
        if (!k.error.empty()) continue;
        EXPECT_EQ(o.shm, k.shm);
        EXPECT_EQ(o.samples, k.samples);
        EXPECT_EQ(o.help, k.help);
        EXPECT_EQ(o.rtc, k.rtc);
        ASSERT_EQ(o.rest.size(), k.rest.size() + 2);
        EXPECT_STREQ(o.rest[0], "krondal");
        for (std::size_t i = 0; i < k.rest.size(); ++i) EXPECT_EQ(o.rest[i + 1], k.rest[i]);
        EXPECT_EQ(o.rest.back(), nullptr);
    }
}

}  // namespace

namespace {

TEST(HostRefclockOptions, ActedOnBeforeTheProgramStarts)
{
    host::Options bad;
    bad.error = "bad value for --shm (a unit 0 to 255)";
    EXPECT_EQ(host::takeoptions(bad), 3);
    host::Options help;
    help.help = true;
    EXPECT_EQ(host::takeoptions(help), 0);
    host::Options plain;
    EXPECT_EQ(host::takeoptions(plain), -1);
    EXPECT_LT(host::refclock().unit, 0) << "no unit, no reference clock";

    host::Options shm;
    shm.shm = testunit(4);
    shm.samples = 9;
    removeunit(shm.shm);
    EXPECT_EQ(host::takeoptions(shm), -1);
    EXPECT_EQ(host::refclock().unit, shm.shm);
    EXPECT_EQ(host::refclock().samples, 9);
    EXPECT_TRUE(host::refclock().shm.attached());
    removeunit(shm.shm);
    if (::shmget(keyof(0), 0, 0) < 0) {
        host::Options root;
        root.shm = 0;
        EXPECT_EQ(host::takeoptions(root), 3) << "unit 0 is not there";
    }
}

}  // namespace
