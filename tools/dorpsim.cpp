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
#include "tests/support/scenario.h"

namespace {

struct Config {
    bool pty = false;
    std::string host;     // --listen HOST:PORT
    std::string port;
    bool serviceonly = false;
    std::string marks;    // file the marks of each call are appended to
    bool verbose = false;
    long calls = 0;       // end after this many calls; 0: never
    std::int32_t speed = 1200;  // the socket's line speed when no modem sets it
    double ahead = 0;     // the service's time minus the system clock, seconds
    scenario::Options peers;    // the modem, the service, the telephone line
};

// The options of the modem and the service are those of the virtual-PC
// runners that make sense in real time; the runners' own reader takes them.
const char *const kPeerFlags[] = {"--modem-follows-speed", "--rts-cts", "--no-calibrate"};
const char *const kPeerValues[] = {"--modem", "--dsr-delay", "--dial-time", "--service-fault", "--session", "--line-delay"};

const char kUsage[] =
    "usage: dorpsim --pty | --listen HOST:PORT [options]\n"
    "Serves a Hayes modem with the DORP time service behind it, in real time.\n"
    "\n"
    "  --pty                make a pseudo-terminal and print the path of its slave end;\n"
    "                       the line follows the speed the program sets there\n"
    "  --listen HOST:PORT   serve over TCP, one connection at a time (PORT 0: any free\n"
    "                       port; the one taken is printed)\n"
    "  --service-only       no modem: the service starts at the connection (as --modem manual)\n"
    "  --speed BAUD         line speed of a TCP connection without a modem (default 1200)\n"
    "  --calls N            end after N calls\n"
    "  --ahead SECONDS      the service keeps time SECONDS ahead of the system clock\n"
    "                       (negative: behind), as a service that is off would\n"
    "  --marks FILE         append, for each call, the true time of each marker and of\n"
    "                       each echo to FILE\n"
    "  --verbose            print the calls and their marks on standard output\n"
    "  --help               this text\n"
    "and these, as for krondal-sim:\n";

// The runners' lines for the options taken from them.
std::string peerusage()
{
    std::string all = scenario::usage("dorpsim"), out;
    bool taking = false;
    for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        if (line.starts_with("  --")) {
            std::string name = line.substr(2, line.find(' ', 2) - 2);
            taking = false;
            for (const char *p : kPeerFlags) taking |= name == p;
            for (const char *p : kPeerValues) taking |= name == p;
        } else if (!line.starts_with("     ")) {
            taking = false;
        }
        if (taking) out += line + "\n";
    }
    return out;
}

bool integer(const std::string &text, long &v)
{
    char *end = nullptr;
    errno = 0;
    v = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0;
}

std::string parse(int argc, char **argv, Config &c)
{
    std::vector<std::string> peerargs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool flag = false, valued = false;
        for (const char *p : kPeerFlags) flag |= a == p;
        for (const char *p : kPeerValues) valued |= a == p;
        if (a == "--help" || a == "-h") return "help";
        if (a == "--pty") {
            c.pty = true;
        } else if (a == "--service-only") {
            c.serviceonly = true;
        } else if (a == "--verbose") {
            c.verbose = true;
        } else if (flag) {
            peerargs.push_back(a);
        } else if (i + 1 >= argc) {
            return a.starts_with("--") ? a + " needs a value" : "unknown argument " + a;
        } else if (valued) {
            peerargs.push_back(a);
            peerargs.push_back(argv[++i]);
        } else {
            std::string v = argv[++i];
            long n;
            if (a == "--listen") {
                std::size_t colon = v.rfind(':');
                if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) return "bad value for --listen: " + v;
                c.host = v.substr(0, colon);
                c.port = v.substr(colon + 1);
            } else if (a == "--marks") {
                c.marks = v;
            } else if (a == "--calls") {
                if (!integer(v, n) || n < 1) return "bad value for --calls: " + v;
                c.calls = n;
            } else if (a == "--ahead") {
                char *end = nullptr;
                c.ahead = std::strtod(v.c_str(), &end);
                if (v.empty() || *end || !(c.ahead > -100000 && c.ahead < 100000))
                    return "bad value for --ahead: " + v;
            } else if (a == "--speed") {
                if (!integer(v, n) || n < 50 || n > 115200) return "bad value for --speed: " + v;
                c.speed = static_cast<std::int32_t>(n);
            } else {
                return "unknown option " + a;
            }
        }
    }
    if (c.pty == !c.host.empty()) return "give one of --pty and --listen";
    std::string err = scenario::parse(peerargs, c.peers);
    if (!err.empty()) return err;
    c.serviceonly |= c.peers.manual;
    return "";
}

std::string isotime(std::int64_t utcns)
{
    std::time_t secs = static_cast<std::time_t>(peer::floordiv(utcns, peer::kSec));
    std::tm tm;
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>((utcns - std::int64_t(secs) * peer::kSec) / 1000));
    return buf;
}

// Bytes as text on one line: CR as \r, other controls and bytes above 126 as \xNN.
std::string escaped(const std::string &bytes)
{
    std::string s;
    for (unsigned char b : bytes) {
        char buf[8];
        if (b == '\r') s += "\\r";
        else if (b == '\\') s += "\\\\";
        else if (b >= 32 && b < 127) s += static_cast<char>(b);
        else {
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            s += buf;
        }
    }
    return s;
}

bool ismarker(std::uint8_t b) { return (b & 0x7F) == '*' || (b & 0x7F) == '#'; }

// One call: from the moment the program's end of the line opens (or a
// connection comes) to its close. The modem and the service are new for
// each, as after power-on; their pending events go with them.
class Session {
public:
    Session(const Config &c, int fd, int number) : c_(c), fd_(fd), number_(number)
    {
        peer::ServiceSetup ss = c.peers.service;
        ss.utc0 = clock.utc0() + c.ahead;
        if (c.serviceonly) {
            port_.setdelay(c.peers.delayout, c.peers.delayback);
            port_.b.setspeed(c.speed);
            service_ = std::make_unique<peer::Service>(clock, port_.b, ss);
            service_->start();
        } else {
            phone_ = std::make_unique<peer::Wire>(clock);
            phone_->setdelay(c.peers.delayout, c.peers.delayback);  // a: the modem, b: the service
            service_ = std::make_unique<peer::Service>(clock, phone_->b, ss);
            modem_ = std::make_unique<peer::Modem>(clock, port_.b, phone_->a, c.peers.modem);
        }
        // A pseudo-terminal or a socket carries no modem-control lines: the
        // program's DTR and RTS count as on (flow control never holds).
        port_.a.setlines(peer::kDtrOut | peer::kRtsOut);
        port_.a.onbyte = [this](std::uint8_t b) { toprogram(b); };
        opened_ = clock.utcat(clock.now());
    }

    ~Session() { report(); }

    // Bytes the program sent.
    void fromprogram(const std::uint8_t *b, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (service_->insession() && ismarker(b[i])) {
                for (Seen &s : seen_)
                    if (s.echo < 0 && (s.marker & 0x7F) == (b[i] & 0x7F)) {
                        s.echo = clock.now();
                        break;
                    }
            }
            port_.a.send(b[i]);
        }
    }

    // The speed of the program's end of the line.
    void follow(std::int32_t baud) { port_.a.setspeed(baud > 0 ? baud : port_.b.speed()); }

    peer::RealClock clock;

private:
    struct Seen {
        char marker;
        peer::Nanos at;        // written to the program's port
        peer::Nanos echo = -1; // its echo read back
    };

    void toprogram(std::uint8_t b)
    {
        ssize_t put = ::write(fd_, &b, 1);
        (void)put;  // a program that does not read loses what does not fit, as a UART would
        if (service_->insession() && ismarker(b)) {
            for (Seen &s : seen_) s.echo = s.echo < 0 ? -2 : s.echo;  // an echo answers the latest marker only
            seen_.push_back(Seen{static_cast<char>(b), clock.now()});
        }
    }

    void report()
    {
        std::string text = "call " + std::to_string(number_) + " opened " + isotime(opened_) + "\n";
        const auto &marks = service_->marks();
        for (std::size_t i = 0; i < marks.size() || i < seen_.size(); ++i) {
            char line[256];
            std::string due = i < marks.size() ? isotime(clock.utcat(marks[i].due)) : "-";
            std::string at = i < seen_.size() ? isotime(clock.utcat(seen_[i].at)) : "-";
            std::string echo = i < seen_.size() && seen_[i].echo >= 0 ? isotime(clock.utcat(seen_[i].echo)) : "none";
            char marker = i < marks.size() ? marks[i].marker : static_cast<char>(seen_[i].marker & 0x7F);
            std::snprintf(line, sizeof line, "mark %zu %c due %s at %s echo %s\n", i + 1, marker, due.c_str(), at.c_str(),
                          echo.c_str());
            text += line;
        }
        if (modem_) text += "call " + std::to_string(number_) + " modem heard " + escaped(modem_->heard()) + "\n";
        char tail[128];
        std::snprintf(tail, sizeof tail, "call %d closed %s advance %.3f ms\n", number_,
                      isotime(clock.utcat(clock.now())).c_str(), service_->advancems());
        text += tail;
        if (c_.verbose) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        }
        if (!c_.marks.empty()) {
            if (FILE *f = std::fopen(c_.marks.c_str(), "a")) {
                std::fputs(text.c_str(), f);
                if (std::fclose(f) != 0) std::fprintf(stderr, "dorpsim: %s: %s\n", c_.marks.c_str(), std::strerror(errno));
            } else {
                std::fprintf(stderr, "dorpsim: %s: %s\n", c_.marks.c_str(), std::strerror(errno));
            }
        }
    }

    const Config &c_;
    int fd_;
    int number_;
    peer::Wire port_{clock};  // a: the program's port, b: the modem's or the service's end
    std::unique_ptr<peer::Wire> phone_;
    std::unique_ptr<peer::Service> service_;
    std::unique_ptr<peer::Modem> modem_;
    std::vector<Seen> seen_;
    std::int64_t opened_;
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
    auto speed = [&c] { return c.serviceonly ? c.speed : 0; };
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
        std::fputs((kUsage + peerusage()).c_str(), stdout);
        return 0;
    }
    if (!err.empty()) {
        std::fprintf(stderr, "dorpsim: %s\n%s%s", err.c_str(), kUsage, peerusage().c_str());
        return 2;
    }
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // wake-ups on time, not 50 us late
    return c.pty ? runpty(c) : runtcp(c);
}
