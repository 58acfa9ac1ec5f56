/*
 * Builds the map of devices and files by laying given values over a full set of defaults. An
 * ordinary run takes them from the environment; a privileged one first cleans the zone variables,
 * then reads only the configuration file. Errors do not stop the load: they are put into problem,
 * which the caller must check before using the map.
 */
#include "platform/host/settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/privilege.h"

namespace host {

namespace {

// The order here, in kDefaults and in field() must agree, as one index serves all three.
const char *const kNames[7] = {"KRONDAL_COM1", "KRONDAL_COM2", "KRONDAL_COM3", "KRONDAL_COM4",
                               "KRONDAL_CLOCK", "KRONDAL_RTC", "KRONDAL_LPT1"};
const char *const kDefaults[7] = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3",
                                  "system", "/dev/rtc0", "/dev/parport0"};

std::string *field(Settings &s, int i)
{
    std::string *fields[7] = {&s.com[0], &s.com[1], &s.com[2], &s.com[3], &s.clock, &s.rtc, &s.lpt1};
    return fields[i];
}

Settings defaults()
{
    Settings s;
    for (int i = 0; i < 7; ++i) *field(s, i) = kDefaults[i];
    return s;
}

}  // namespace

bool zonetrusted(const std::string &tz)
{
    // A leading colon is dropped before the test, so ":/tmp/x" is refused like "/tmp/x", while
    // "EST5EDT" and "Europe/Paris" pass.
    std::string name = !tz.empty() && tz[0] == ':' ? tz.substr(1) : tz;
    if (name.find("..") != std::string::npos) return false;
    return name.empty() || name[0] != '/' || name.rfind(kZoneDir, 0) == 0;
}

Settings Settings::fromenv()
{
    if (privileged()) {
        // The caller's zone file could say any offset.
        const char *tz = std::getenv("TZ");
        // The environment is changed before tzset() runs, because that call reads TZ.
        if (tz && !zonetrusted(tz)) ::unsetenv("TZ");
        ::unsetenv("TZDIR");
        ::tzset();
        return fromconf(privconf());
    }
    Settings s = defaults();
    for (int i = 0; i < 7; ++i) {
        const char *v = std::getenv(kNames[i]);
        // A variable set to nothing leaves the default.
        if (v && *v) *field(s, i) = v;
    }
    return s;
}

Settings Settings::fromconf(const std::string &path)
{
    Settings s = defaults();
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO
    // there from blocking the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) s.problem = path + ": " + std::strerror(errno);
        return s;
    }
    struct stat st;
    // Checks the open descriptor, not the path, so the file examined is the one read. 022 is write
    // permission for group or others.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022)) {
        ::close(fd);
        s.problem = path + ": not a regular file of root's that no one else may write";
        return s;
    }
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    size_t at = 0, line = 0;
    // Stops at the first bad line; values from the lines before it are already in s.
    while (at < text.size() && s.problem.empty()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(at, end - at);
        at = end + 1;
        ++line;
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r')) l.pop_back();
        size_t first = l.find_first_not_of(" \t");
        if (first == std::string::npos || l[first] == '#') continue;
        l = l.substr(first);
        size_t eq = l.find('=');
        int i = 0;
        while (i < 7 && (eq == std::string::npos || l.compare(0, eq, kNames[i]) != 0)) ++i;
        // A line without '=' also ends with i at 7. The name must match up to the '=' exactly, so
        // a space before it is an error, as is an empty value.
        if (i == 7 || eq + 1 == l.size())
            s.problem = path + ": line " + std::to_string(line) + " is not NAME=value of a KRONDAL_ variable";
        else
            *field(s, i) = l.substr(eq + 1);
    }
    return s;
}

}  // namespace host
