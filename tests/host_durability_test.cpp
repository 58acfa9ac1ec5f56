// The difference file under SIGKILL: the host build of krondal, in the rate
// mode, calls dorpsim on a pseudo-terminal again and again in the same
// directory and is killed at a random point of each call: half of the
// kills anywhere in the call, half in the second around the writing of the
// record. After every kill the file must hold its earlier bytes unchanged
// plus at most one new whole record, and the next run must read the last
// whole record. Four directories run side by side to keep the time short.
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
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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
    bool exited()
    {
        int st;
        if (pid_ > 0 && waitpid(pid_, &st, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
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

// Waits until `f` holds text that `done` accepts, or `limit` has passed.
template <typename Done>
std::string await(const fs::path &f, Done done, milliseconds limit)
{
    auto until = Clock::now() + limit;
    std::string s = contents(f);
    while (!done(s) && Clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(5));
        s = contents(f);
    }
    return s;
}

const std::regex wholerecord(
    "[ 0-9]\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d +-?\\d+\\.\\d+[dhms]( +-?\\d+\\.\\d+[dhms]| {5}0\\.00)\r\n");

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
    std::mutex lock;
};

void sequence(int which, Tally &tally)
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
        Child dorp(dir, {built("dorpsim").string(), "--pty", "--calls", "1", "--dial-time", "1", "--session", "40"}, {},
                   dir / (name + ".dorpsim"));
        std::string pty = await(dir / (name + ".dorpsim"), [](const std::string &s) { return s.find('\n') != s.npos; },
                                milliseconds(5000));
        pty = pty.substr(0, pty.find('\n'));
        if (pty.empty()) {
            fault("dorpsim printed no pseudo-terminal");
            break;
        }
        fs::path out = dir / (name + ".out");
        Child prog(dir, {built("krondal").string(), "-d"},
                   {"TZ=MST7MDT,M3.2.0,M11.1.0", "KRONDAL_COM1=" + pty, "KRONDAL_CLOCK=" + (dir / "clock").string(),
                    "KRONDAL_RTC=" + (dir / "rtc").string(), "KRONDAL_LPT1=/nonexistent",
                    "KRONDAL_LOCKDIR=" + dir.string()},
                   out);
        // The record it read comes first of all.
        std::string said = await(
            out, [](const std::string &s) { return s.find(" \n", s.find(" units= ")) != s.npos; }, milliseconds(5000));
        std::string want = shown(before);
        if (said.find(want) == std::string::npos) fault(name + " did not read the last whole record:\n" + want + said);
        if (run == kRuns) break;

        if (run % 2 == 0) {
            // Anywhere in the call, which reaches its record after about 20 s.
            std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(200, 24000)(rng)));
        } else {
            // Around the record: its line follows the twelfth header line.
            await(out, [](const std::string &s) {
                int n = 0;
                for (std::size_t at = s.find("UTC(VELM)"); at != s.npos; at = s.find("UTC(VELM)", at + 1)) ++n;
                return n >= 11;
            }, milliseconds(40000));
            std::this_thread::sleep_for(milliseconds(std::uniform_int_distribution<int>(500, 1600)(rng)));
        }
        bool ended = prog.exited();
        prog.kill();
        dorp.kill();

        std::string after = contents(dir / "krondal.dif");
        if (after.compare(0, before.size(), before) != 0) {
            fault(name + " damaged an earlier record:\n" + after);
            break;
        }
        std::string added = after.substr(before.size());
        if (!added.empty() && !std::regex_match(added, wholerecord))
            fault(name + " left a part of a record: [" + added + "]");
        std::lock_guard<std::mutex> g(tally.lock);
        ++(added.empty() ? tally.unrecorded : tally.recorded);
        if (ended) fault(name + " had ended before it was killed:\n" + contents(out));
    }
    std::lock_guard<std::mutex> g(tally.lock);
    if (tally.faults.empty()) fs::remove_all(dir);
}

TEST(HostDurability, KilledCallsNeverDamageTheDifferenceFile)
{
    for (const char *p : {"krondal", "dorpsim"}) ASSERT_TRUE(fs::exists(built(p))) << built(p) << " is not built";
    Tally tally;
    std::vector<std::thread> seqs;
    for (int i = 0; i < kSequences; ++i) seqs.emplace_back(sequence, i, std::ref(tally));
    for (std::thread &t : seqs) t.join();
    for (const std::string &f : tally.faults) ADD_FAILURE() << f;
    // The kills fell on both sides of the record's writing.
    std::printf("killed after the record: %d, before it: %d\n", tally.recorded, tally.unrecorded);
    EXPECT_GT(tally.recorded, 0);
    EXPECT_GT(tally.unrecorded, 0);
}

}  // namespace
