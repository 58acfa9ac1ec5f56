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

// 1 when the bytes are a PID written as text: digits, blanks, a newline.
bool astext(const char *buf, ssize_t n)
{
    for (ssize_t i = 0; i < n; ++i)
        if (!(buf[i] >= '0' && buf[i] <= '9') && buf[i] != ' ' && buf[i] != '\n') return false;
    return true;
}

// The PID a lock file holds (as text, ten characters as a rule, or a binary
// int of old programs); 0 when it holds none, -1 when it is empty.
pid_t holder(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[32] = {};
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n == 0) return -1;
    // Four bytes are a binary int unless they read as text ("  1\n").
    if (n == 4 && !astext(buf, n)) {
        int bin;
        std::memcpy(&bin, buf, 4);
        return bin > 0 ? bin : 0;
    }
    long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
    return pid > 0 && pid < (1L << 22) ? static_cast<pid_t>(pid) : 0;
}

// An empty lock is another program's between making the file and writing
// its PID into it: it is given this long to write.
constexpr int kWriteWaitMs = 1000;

// The holder of the lock at path, waiting for an empty lock to be written.
pid_t writtenholder(const std::string &path)
{
    pid_t owner = holder(path);
    for (int waited = 0; owner < 0 && waited < kWriteWaitMs; waited += 50) {
        ::usleep(50000);
        owner = holder(path);
    }
    return owner;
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
    // No lock is taken without its directory: the caller says so.
    if (!std::filesystem::is_directory(dir)) {
        errno = ENOENT;
        return -1;
    }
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
    for (int tries = 0; ok && tries < 2; ++tries) {
        if (::link(tmp.c_str(), path.c_str()) == 0) {
            path_ = path;
            result = 0;
            break;
        }
        if (errno != EEXIST) break;
        pid_t owner = writtenholder(path);
        if (owner == ::getpid()) {
            result = 0;
            break;
        }
        if (owner > 0 && alive(owner)) {
            result = owner;
            break;
        }
        ::unlink(path.c_str());  // stale: its process is gone, or it was never written
    }
    int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return result;
}

}  // namespace host
