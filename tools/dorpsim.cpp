// dorpsim: the modem and the DORP time service in real time, on a
// pseudo-terminal or a TCP socket, for the program on a Linux PC (or an
// emulator's serial port) to call.
#include <arpa/inet.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peer/calendar.h"
#include "peer/line.h"
#include "peer/modem.h"
#include "peer/realtime.h"
#include "peer/service.h"
#include "tools/dorpsim_call.h"

namespace {

struct Config {
    bool pty = false;
    std::string host;     // --listen HOST:PORT
    std::string port;
    long calls = 0;       // end after this many calls; 0: never
    dorp::CallSetup call; // the stand-ins
};

const char kUsage[] =
    "usage: dorpsim --pty | --listen HOST:PORT [options]\n"
    "Serves a Hayes modem with the DORP time service behind it, in real time.\n"
    "\n"
    "  --pty                make a pseudo-terminal and print the path of its slave end;\n"
    "                       the line follows the speed the program sets there\n"
    "  --listen HOST:PORT   serve over TCP, one connection at a time (PORT 0: any free\n"
    "                       port; the one taken is printed)\n"
    "  --calls N            end after N calls\n";

std::string parse(int argc, char **argv, Config &c)
{
    std::vector<std::string> rest;
    std::string err = dorp::parse(std::vector<std::string>(argv + 1, argv + argc), {"--listen", "--calls"}, c.call, rest);
    if (!err.empty()) return err;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string &a = rest[i];
        if (a == "--pty") {
            c.pty = true;
        } else if (a != "--listen" && a != "--calls") {
            return "unknown " + std::string(a.starts_with("--") ? "option " : "argument ") + a;
        } else if (i + 1 >= rest.size()) {
            return a + " needs a value";
        } else {
            std::string v = rest[++i];
            if (a == "--listen") {
                std::size_t colon = v.rfind(':');
                if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) return "bad value for --listen: " + v;
                c.host = v.substr(0, colon);
                c.port = v.substr(colon + 1);
            } else {
                char *end = nullptr;
                errno = 0;
                long n = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || errno || n < 1) return "bad value for --calls: " + v;
                c.calls = n;
            }
        }
    }
    if (c.pty == !c.host.empty()) return "give one of --pty and --listen";
    return "";
}

// One call on a line in real time: the stand-ins on a clock whose time 0
// is the start of the second it opened in.
struct Session {
    Session(const Config &c, int fd, int number)
        : call(c.call, clock, clock.utcat(0), [fd](std::uint8_t b) {
              ssize_t put = ::write(fd, &b, 1);
              (void)put;  // a program that does not read loses what does not fit, as a UART would
          }, number)
    {
    }
    peer::RealClock clock;
    dorp::Session call;
    void fromprogram(const std::uint8_t *b, std::size_t n) { call.fromprogram(b, n); }
    void follow(std::int32_t baud) { call.follow(baud); }
};

constexpr peer::Nanos kMaxWait = 100 * peer::kMs;

// Runs one call until the program's end goes away; false when reading the
// line failed for another reason.
void serve(Session &s, int fd, const std::function<std::int32_t()> &speed)
{
    for (;;) {
        s.follow(speed());
        pollfd p{fd, POLLIN, 0};
        if (s.clock.step(&p, 1, kMaxWait) <= 0) continue;
        if (p.revents & POLLIN) {
            std::uint8_t buf[256];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                s.follow(speed());
                s.fromprogram(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return;  // closed: EIO on a pseudo-terminal, 0 on a socket
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
}

bool hungup(int master)
{
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

int runpty(const Config &c)
{
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0) {
        std::fprintf(stderr, "dorpsim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::string slave = ::ptsname(m);
    // Raw from the start; once closed again, the master sees a hang-up
    // until the program opens its end.
    int s = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios2 t{};
    if (s < 0 || ::ioctl(s, TCGETS2, &t) != 0) {
        std::fprintf(stderr, "dorpsim: %s: %s\n", slave.c_str(), std::strerror(errno));
        return 1;
    }
    t.c_iflag = t.c_oflag = t.c_lflag = 0;
    t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = t.c_ospeed = 1200;
    ::ioctl(s, TCSETS2, &t);
    ::close(s);
    std::printf("%s\n", slave.c_str());
    std::fflush(stdout);

    auto speed = [m] {
        termios2 now{};
        return ::ioctl(m, TCGETS2, &now) == 0 ? static_cast<std::int32_t>(now.c_ospeed) : 0;
    };
    for (long n = 1; c.calls == 0 || n <= c.calls; ++n) {
        while (hungup(m)) ::usleep(5000);
        Session sess(c, m, static_cast<int>(n));
        serve(sess, m, speed);
    }
    return 0;
}

int runtcp(const Config &c)
{
    addrinfo hints{}, *ai = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    if (int e = ::getaddrinfo(c.host.c_str(), c.port.c_str(), &hints, &ai)) {
        std::fprintf(stderr, "dorpsim: %s:%s: %s\n", c.host.c_str(), c.port.c_str(), gai_strerror(e));
        return 1;
    }
    int l = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    int one = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (l < 0 || ::bind(l, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(l, 1) != 0) {
        std::fprintf(stderr, "dorpsim: %s:%s: %s\n", c.host.c_str(), c.port.c_str(), std::strerror(errno));
        return 1;
    }
    ::freeaddrinfo(ai);
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    ::getsockname(l, reinterpret_cast<sockaddr *>(&sa), &len);
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    ::getnameinfo(reinterpret_cast<sockaddr *>(&sa), len, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    std::printf("%s:%s\n", host, serv);
    std::fflush(stdout);

    // A socket has no speed of its own: it runs at the modem's.
    auto speed = [&c] { return c.call.serviceonly ? c.call.speed : 0; };
    for (long n = 1; c.calls == 0 || n <= c.calls; ++n) {
        int fd = ::accept4(l, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                --n;
                continue;
            }
            std::fprintf(stderr, "dorpsim: accept: %s\n", std::strerror(errno));
            return 1;
        }
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            Session sess(c, fd, static_cast<int>(n));
            serve(sess, fd, speed);
        }
        ::close(fd);
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Config c;
    std::string err = parse(argc, argv, c);
    if (err == "help") {
        std::fputs((kUsage + dorp::usage()).c_str(), stdout);
        return 0;
    }
    if (!err.empty()) {
        std::fprintf(stderr, "dorpsim: %s\n%s%s", err.c_str(), kUsage, dorp::usage().c_str());
        return 2;
    }
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // wake-ups on time, not 50 us late
    return c.pty ? runpty(c) : runtcp(c);
}
