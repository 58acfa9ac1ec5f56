// Programs of this build run as child processes in a folder of their own,
// with a time limit, their output caught in files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace proc {

namespace fs = std::filesystem;

// The programs of this build, beside the test's own folder.
inline fs::path buildroot() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }
inline fs::path tool(const std::string &name) { return buildroot() / "tools" / name; }

inline std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Ended {
    int status = -1;  // exit status; -1 when it had to be killed
    std::string out, err;
};

// One process in `dir`, with extra environment, its output to files.
class Process {
public:
    Process(const fs::path &dir, const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
            const std::string &name)
        : out_(dir / (name + ".out")), err_(dir / (name + ".err"))
    {
        std::vector<std::string> envs;
        for (char **e = environ; *e; ++e) {
            std::string kv = *e;
            if (!env.count(kv.substr(0, kv.find('=')))) envs.push_back(kv);
        }
        for (const auto &[k, v] : env) envs.push_back(k + "=" + v);
        std::vector<char *> a, e;
        for (const auto &s : argv) a.push_back(const_cast<char *>(s.c_str()));
        for (const auto &s : envs) e.push_back(const_cast<char *>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    std::string out() const { return slurp(out_); }

    // Waits for the end, at most `limit`; kills the process after that.
    Ended wait(std::chrono::seconds limit)
    {
        Ended r;
        auto until = std::chrono::steady_clock::now() + limit;
        int st = 0;
        while (pid_ > 0) {
            pid_t p = ::waitpid(pid_, &st, WNOHANG);
            if (p == pid_) {
                pid_ = -1;
                r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

}  // namespace proc
