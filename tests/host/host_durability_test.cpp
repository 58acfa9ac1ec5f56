// The difference file under SIGKILL: the host build of krondal, in the rate
// mode, calls dorpsim's stand-ins again and again in the same directory,
// in the simulated world of virtual time, and is killed at a point of
// each call that the world picks: in some calls at a random virtual
// instant anywhere in the call, in others at a random instant of the
// two seconds around the writing of the records, and in others just
// before or just after a write to the file. After every kill the file
// must hold its earlier bytes unchanged plus at most the call's new whole
// records (the one before its set, and the one of what the set left), and
// the next run must read the last whole record. Four
// directories run side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

const int kSequences = 4;  // directories, side by side
const int kRuns = 5;       // killed calls in each

fs::path built(const std::string &name)
{
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / name;
}

std::string contents(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child in `dir` with `vars` added to the environment, its standard
// output to `out`; killed and reaped when it goes out of scope.
// `wait` waits for its end: true when SIGKILL ended it.
class Child {
public:
    Child(const fs::path &dir, std::vector<std::string> argv, std::vector<std::string> vars, const fs::path &out)
    {
        // Everything the child needs is made before the fork: other threads
        // may hold the allocator's lock when it happens.
        for (char **e = environ; *e; ++e) vars.emplace_back(*e);  // the first of a name counts
        std::vector<char *> a, env;
        for (std::string &s : argv) a.push_back(s.data());
        for (std::string &s : vars) env.push_back(s.data());
        a.push_back(nullptr);
        env.push_back(nullptr);
        pid_ = fork();
        if (pid_ != 0) return;
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (chdir(dir.c_str()) != 0 || in < 0 || o < 0) _exit(127);
        dup2(in, 0);
        dup2(o, 1);
        dup2(o, 2);
        execve(a[0], a.data(), env.data());
        _exit(127);
    }
    ~Child() { kill(); }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    bool wait()
    {
        int st = 0;
        bool killed = pid_ > 0 && waitpid(pid_, &st, 0) == pid_ && WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
        pid_ = -1;
        return killed;
    }
    void kill()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

const std::regex wholerecords(
    "([ 0-9]\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +-?\\d+\\.\\d+[dhms]( +-?\\d+\\.\\d+[dhms]| {5}0\\.00)\r\n){1,2}");

// The diagnostic line with which a run in the rate mode shows the record
// it read, for the last whole record of `file`, as that run prints it.
std::string shown(const std::string &file)
{
    std::size_t end = file.rfind("\r\n");
    std::size_t start = file.rfind("\r\n", end - 1);
    start = start == std::string::npos ? 0 : start + 2;
    std::string rec = file.substr(start, end - start) + "\n";  // as text mode reads it
    int yr, mon, day, hour, min, sec;
    float comp, cmos = 0;
    char cunit, munit = '\n';
    std::sscanf(rec.c_str(), "%d-%d-%d %d:%d:%d%f%c %f%c", &yr, &mon, &day, &hour, &min, &sec, &comp, &cunit, &cmos,
                &munit);
    char buf[200];
    std::snprintf(buf, sizeof buf, "\n previous time difference\t   \n%2d %2d %2d %2d %2d %2d %f  units= %c%f %c \n",
                  yr, mon, day, hour, min, sec, comp, cunit, cmos, munit);
    return buf;
}

// One directory: kRuns killed calls, then a run that only shows what it read.
struct Tally {
    std::vector<std::string> faults;
    int recorded = 0, unrecorded = 0;  // kills after the record was written, and before
    int kills = 0;
    std::mutex lock;
};

fs::path simworld()
{
    return fs::canonical("/proc/self/exe").parent_path() / "simworld" / "libsimworld.so";
}

void sequence(int which, double writes, Tally &tally)
{
    fs::path dir = fs::temp_directory_path() / ("host_durability_" + std::to_string(getpid()) + "_" +
                                                std::to_string(which));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto fault = [&](const std::string &what) {
        std::lock_guard<std::mutex> g(tally.lock);
        tally.faults.push_back("directory " + std::to_string(which) + ": " + what);
    };
    std::ofstream(dir / "krondal.cfg", std::ios::binary) << "T5551212\r\n1ebnsAn\r\n-7\r\n1 1\r\n";
    std::ofstream(dir / "krondal.dif", std::ios::binary) << "97-12-06 10:00:14    -0.250s     1.00s\r\n"
                                                            "97-12-07 10:00:14     3.00m    -2.00m\r\n"
                                                            " 5-01-01 00:00:00    12.125s     0.00\r\n";
    std::ofstream(dir / "clock") << "-2.5\n";
    std::ofstream(dir / "rtc") << "-3\n";
    std::mt19937 rng(1000 + which);

    for (int run = 0; run <= kRuns; ++run) {
        std::string before = contents(dir / "krondal.dif");
        std::string name = "run" + std::to_string(run);
        std::vector<std::string> vars{"TZ=MST7MDT,M3.2.0,M11.1.0", "KRONDAL_COM1=/simworld/ttyS0",
                                      "KRONDAL_CLOCK=" + (dir / "clock").string(),
                                      "KRONDAL_RTC=" + (dir / "rtc").string(), "KRONDAL_LPT1=/nonexistent",
                                      "KRONDAL_LOCKDIR=" + dir.string(), "LD_PRELOAD=" + simworld().string(),
                                      "SIMWORLD_DEVICE=/simworld/ttyS0",
                                      "SIMWORLD_PEERS=--dial-time 1 --session 40"};
        // The kill: the kinds of point in turn, the runs of each directory
        // starting at a kind of its own.
        std::string when;
        switch ((run + which) % 4) {
        case 0:  // anywhere in the call, which reaches its records after about 20 s
            when = std::to_string(std::uniform_int_distribution<int>(200, 24000)(rng) / 1000.0);
            break;
        case 1:  // the two seconds round the records
            when = std::to_string(writes + std::uniform_int_distribution<int>(-1000, 1000)(rng) / 1000.0);
            break;
        case 2:
            when = "before-write:krondal.dif:" + std::to_string(1 + run % 2);
            break;
        default:
            when = "after-write:krondal.dif:" + std::to_string(1 + run % 2);
            break;
        }
        if (run < kRuns) {
            vars.push_back("SIMWORLD_EVENT=SIGKILL");
            vars.push_back("SIMWORLD_WHEN=" + when);
        }
        fs::path out = dir / (name + ".out");
        Child prog(dir, {built("krondal").string(), "-d"}, vars, out);
        bool killed = prog.wait();
        // The record it read comes first of all.
        std::string said = contents(out);
        std::string want = shown(before);
        if (said.find(want) == std::string::npos) fault(name + " did not read the last whole record:\n" + want + said);
        if (run == kRuns) break;

        std::string after = contents(dir / "krondal.dif");
        if (after.compare(0, before.size(), before) != 0) {
            fault(name + " damaged an earlier record:\n" + after);
            break;
        }
        std::string added = after.substr(before.size());
        if (!added.empty() && !std::regex_match(added, wholerecords))
            fault(name + " left a part of a record: [" + added + "]");
        std::lock_guard<std::mutex> g(tally.lock);
        ++(added.empty() ? tally.unrecorded : tally.recorded);
        ++tally.kills;
        if (!killed) fault(name + " (killed at " + when + ") had ended before it was killed:\n" + contents(out));
    }
    std::lock_guard<std::mutex> g(tally.lock);
    if (tally.faults.empty()) fs::remove_all(dir);
}

TEST(HostDurability, KilledCallsNeverDamageTheDifferenceFile)
{
    ASSERT_TRUE(fs::exists(built("krondal"))) << built("krondal") << " is not built";
    ASSERT_TRUE(fs::exists(simworld())) << simworld() << " is not built";
    // When, in virtual time, the call first writes to the file: a call
    // killed there.
    fs::path dir = fs::temp_directory_path() / ("host_durability_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "krondal.cfg", std::ios::binary) << "T5551212\r\n1ebnsAn\r\n-7\r\n1 1\r\n";
    std::ofstream(dir / "clock") << "-2.5\n";
    std::ofstream(dir / "rtc") << "-3\n";
    {
        Child prog(dir, {built("krondal").string(), "-d"},
                   {"TZ=MST7MDT,M3.2.0,M11.1.0", "KRONDAL_COM1=/simworld/ttyS0", "KRONDAL_CLOCK=" + (dir / "clock").string(),
                    "KRONDAL_RTC=" + (dir / "rtc").string(), "KRONDAL_LPT1=/nonexistent", "KRONDAL_LOCKDIR=" + dir.string(),
                    "LD_PRELOAD=" + simworld().string(), "SIMWORLD_DEVICE=/simworld/ttyS0",
                    "SIMWORLD_PEERS=--dial-time 1 --session 40", "SIMWORLD_EVENT=SIGKILL",
                    "SIMWORLD_WHEN=before-write:krondal.dif:1", "SIMWORLD_TRACE=" + (dir / "trace").string()},
                   dir / "out");
        ASSERT_TRUE(prog.wait()) << contents(dir / "out");
    }
    std::smatch m;
    std::string trace = contents(dir / "trace");
    ASSERT_TRUE(std::regex_search(trace, m, std::regex("\nhappening (\\d+)\n"))) << "no write to the file";
    double writes = std::stod(m[1]) * 1e-9;
    fs::remove_all(dir);

    Tally tally;
    std::vector<std::thread> seqs;
    for (int i = 0; i < kSequences; ++i) seqs.emplace_back(sequence, i, writes, std::ref(tally));
    for (std::thread &t : seqs) t.join();
    for (const std::string &f : tally.faults) ADD_FAILURE() << f;
    // The kills fell on both sides of the record's writing.
    std::printf("killed after the record: %d, before it: %d\n", tally.recorded, tally.unrecorded);
    EXPECT_EQ(tally.kills, kSequences * kRuns);
    EXPECT_GT(tally.recorded, 0);
    EXPECT_GT(tally.unrecorded, 0);
}

}  // namespace
