// A program for the tests of the simulated world itself: it makes the
// one call its argument names, on time or on the world's serial device
// (SIMWORLD_DEVICE), and prints what it got, so that a test sees what
// the world answers, or that the world stops it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace {

int device(int flags = O_RDWR | O_NOCTTY)
{
    const char *path = std::getenv("SIMWORLD_DEVICE");
    int fd = path ? ::open(path, flags) : -1;
    if (fd < 0) {
        std::perror("open");
        std::exit(2);
    }
    return fd;
}

// Bytes as text: CR as \r, LF as \n.
void show(const char *what, const char *b, ssize_t n)
{
    std::printf("%s ", what);
    for (ssize_t i = 0; i < n; ++i) {
        if (b[i] == '\r') std::printf("\\r");
        else if (b[i] == '\n') std::printf("\\n");
        else std::putchar(b[i]);
    }
    std::printf("\n");
}

// What a modem answers to ATZ, read as the port's settings give it:
// each read, up to the one that brings the OK.
int modemanswer(const termios2 *raw)
{
    int fd = device();
    if (raw) ::ioctl(fd, TCSETS2, raw);
    if (::write(fd, "ATZ\r", 4) != 4) return 3;
    std::string all;
    for (int i = 0; i < 64 && all.find("OK") == std::string::npos; ++i) {
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return 4;
        show("read", buf, n);
        all.append(buf, static_cast<std::size_t>(n));
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    timespec ts{};
    termios2 raw{};
    raw.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
    raw.c_ispeed = raw.c_ospeed = 9600;
    raw.c_cc[VMIN] = 1;
    const std::map<std::string, std::function<int()>> calls{
        {"select", [] { timeval tv{0, 1000}; return ::select(0, nullptr, nullptr, nullptr, &tv); }},
        {"epoll_create1", [] { return ::epoll_create1(0); }},
        {"timerfd_create", [] { return ::timerfd_create(CLOCK_MONOTONIC, 0); }},
        {"alarm", [] { return static_cast<int>(::alarm(1)); }},
        {"setitimer", [] { itimerval v{}; return ::setitimer(ITIMER_REAL, &v, nullptr); }},
        {"clock_gettime", [&] { return ::clock_gettime(CLOCK_TAI, &ts); }},
        {"clock_nanosleep", [&] { ts.tv_nsec = 1000; return ::clock_nanosleep(CLOCK_TAI, 0, &ts, nullptr); }},
        {"timespec_get", [&] { return ::timespec_get(&ts, TIME_UTC); }},
        {"fcntl", [] { return ::fcntl(device(), F_GETFL); }},
        {"dup", [] { return ::dup(device()); }},
        {"fstat", [] { struct stat st; return ::fstat(device(), &st); }},
        {"readv", [] { char b[4]; iovec v{b, sizeof b}; return static_cast<int>(::readv(device(), &v, 1)); }},
        {"ioctl", [] { int v = 0; return ::ioctl(device(), TIOCGSOFTCAR, &v); }},
        {"cooked", [] { return modemanswer(nullptr); }},
        {"raw", [&] { return modemanswer(&raw); }},
        {"fork", [] {
             pid_t child = ::fork();
             if (child == 0) std::exit(0);
             int st = 0;
             ::waitpid(child, &st, 0);
             std::printf("child %d\n", static_cast<int>(child));
             return 0;
         }},
    };
    auto call = calls.find(what);
    if (call == calls.end()) {
        std::fprintf(stderr, "probe: no call %s\n", what.c_str());
        return 2;
    }
    int r = call->second();
    std::fflush(stdout);
    return r < 0 ? 1 : 0;
}
