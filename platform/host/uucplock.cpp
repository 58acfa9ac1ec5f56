/*
 * Guards a serial device with a lock file named after it and holding a PID. UucpLock::take writes
 * this process's PID to a temporary file and hard-links it to the lock name; if that name exists,
 * the PID read from it decides between reporting the owner and replacing the file. The path is
 * kept only after a successful link, and release, which the destructor also calls, works from that
 * path.
 */
#include "platform/host/uucplock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "platform/host/privilege.h"

namespace host {

namespace {

// The PID a lock file holds (ten characters, or a binary int of old
// programs); 0 when it holds none.
pid_t holder(const std::string &path)
{
    // O_NONBLOCK keeps a FIFO of this name from hanging the open; a symbolic link fails it and
    // counts as no holder.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[32] = {};
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n == 4) {
        int bin;
        std::memcpy(&bin, buf, 4);
        return bin > 0 ? bin : 0;
    }
    long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
    return pid > 0 && pid < (1L << 22) ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists under another
// user.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string lockdir()
{
    const char *dir = privileged() ? nullptr : std::getenv("KRONDAL_LOCKDIR");
    return dir && *dir ? dir : "/var/lock";
}

std::string lockname(const std::string &device)
{
    std::error_code ec;
    std::string real = std::filesystem::canonical(device, ec).string();
    if (ec) real = device;
    std::string name = real.rfind("/dev/", 0) == 0 ? real.substr(5) : std::filesystem::path(real).filename().string();
    for (char &c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

UucpLock::~UucpLock() { release(); }

void UucpLock::release()
{
    // The PID is read again, so a lock that another process has since taken over stays.
    if (!path_.empty() && holder(path_) == ::getpid()) ::unlink(path_.c_str());
    path_.clear();
}

pid_t UucpLock::take(const std::string &device)
{
    std::string dir = lockdir();
    if (!std::filesystem::is_directory(dir)) return 0;
    std::string path = dir + "/" + lockname(device);
    // Written whole under another name, then linked: no one reads half a PID.
    std::string tmp = dir + "/LTMP." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    char text[16];
    int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    bool ok = ::write(fd, text, n) == n;
    ok = ::close(fd) == 0 && ok;
    pid_t result = -1;
    // The second try follows the removal of a stale file; if another process links first, its PID
    // is found instead.
    for (int tries = 0; ok && tries < 2; ++tries) {
        if (::link(tmp.c_str(), path.c_str()) == 0) {
            path_ = path;
            result = 0;
            break;
        }
        if (errno != EEXIST) break;
        pid_t owner = holder(path);
        if (owner == ::getpid()) {
            result = 0;
            break;
        }
        if (owner > 0 && alive(owner)) {
            result = owner;
            break;
        }
        ::unlink(path.c_str());  // stale: its process is gone
    }
    // The unlink may change errno, which the caller reads after -1.
    int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return result;
}

}  // namespace host
