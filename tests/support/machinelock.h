// A lock on something the whole machine shares (QEMU places, the NTP
// port), held while the object exists: another checkout's tests on the
// same machine take the same lock files in the temporary folder, so they
// wait for each other instead of colliding. The wait is bounded; held()
// says whether the lock was got.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace machinelock {

class Lock {
public:
    // One of `places` locks named `name`, waiting up to `limit` for one;
    // kept in `dir` (the temporary folder: the whole machine's).
    Lock(const std::string &name, int places, std::chrono::seconds limit,
         const std::filesystem::path &dir = std::filesystem::temp_directory_path())
    {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (int i = 0; i < places; ++i) {
                fd_ = ::open(path(dir, name, i).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                    // Who holds it, for those who wait.
                    std::string me = std::to_string(::getpid()) + " " + std::string(program_invocation_name) + "\n";
                    [[maybe_unused]] bool told = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, me.data(), me.size(), 0) > 0;
                    return;
                }
                if (fd_ >= 0) ::close(fd_);
                fd_ = -1;
            }
            if (std::chrono::steady_clock::now() > until) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ~Lock()
    {
        if (fd_ < 0) return;
        [[maybe_unused]] bool cleared = ::ftruncate(fd_, 0) == 0;  // no one's now
        ::close(fd_);
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    bool held() const { return fd_ >= 0; }

    // The processes holding the locks, as each wrote itself in.
    static std::string holders(const std::string &name, int places,
                               const std::filesystem::path &dir = std::filesystem::temp_directory_path())
    {
        std::string s;
        for (int i = 0; i < places; ++i) {
            std::string who = proc::slurp(path(dir, name, i));
            while (!who.empty() && who.back() == '\n') who.pop_back();
            s += (s.empty() ? "" : "; ") + (who.empty() ? std::string("a process that did not say") : "pid " + who);
        }
        return s;
    }

private:
    static std::filesystem::path path(const std::filesystem::path &dir, const std::string &name, int i)
    {
        return dir / ("krondal-" + name + "-" + std::to_string(i) + ".lock");
    }
    int fd_ = -1;
};

}  // namespace machinelock
