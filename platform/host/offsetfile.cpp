#include "platform/host/offsetfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::string formatoffset(Nanos offset)
{
    bool neg = offset < 0;
    unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(offset)
                                 : static_cast<unsigned long long>(offset);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%09llu\n", neg ? "-" : "", mag / kNsPerSec, mag % kNsPerSec);
    return buf;
}

// [sign] digits [. digits], blanks around it; digits past nanoseconds are
// dropped.
bool parseoffset(const std::string &text, Nanos &offset)
{
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    long long secs = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (secs > 9000000000LL) return false;  // beyond any clock's reach
        secs = secs * 10 + (*p - '0');
    }
    long long frac = 0;
    if (*p == '.') {
        ++p;
        int fd = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits, ++fd)
            if (fd < 9) frac = frac * 10 + (*p - '0');
        for (; fd < 9; ++fd) frac *= 10;
    }
    if (digits == 0) return false;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p != '\0') return false;
    Nanos v = secs * kNsPerSec + frac;
    offset = neg ? -v : v;
    return true;
}

bool readoffset(const std::string &path, Nanos &offset, std::string &why)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            offset = 0;
            return true;
        }
        why = std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) text.append(buf, static_cast<size_t>(n));
    int err = n < 0 ? errno : 0;
    ::close(fd);
    if (err) {
        why = std::strerror(err);
        return false;
    }
    if (!parseoffset(text, offset)) {
        why = "does not hold one number of seconds";
        return false;
    }
    return true;
}

bool writeoffset(const std::string &path, Nanos offset)
{
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    std::string text = formatoffset(offset);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = (::fchmod(fd, 0644) == 0) && ok;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace host
