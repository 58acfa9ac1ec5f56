/*
 * Turns a signed nanosecond offset into decimal text and back, and keeps that text in a file. A
 * read passes the file's bytes through parseoffset into the caller's variable; a write formats the
 * offset, fills a temporary file next to the target and renames it into place. Failures come back
 * as false, with the reason in `why` for the file functions, and setoffset turns that reason into
 * a message.
 */
#include "platform/host/offsetfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::string formatoffset(Nanos offset)
{
    bool neg = offset < 0;
    // The magnitude is taken in unsigned arithmetic because negating the most negative offset
    // would overflow. -1500000000 gives 1500000000 and prints as "-1.500000000".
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
        secs = secs * 10 + (*p - '0');
        // Tested at every digit, so a long run of digits stops here before `secs` can overflow.
        if (secs > kOffsetReach) return false;
    }
    long long frac = 0;
    if (*p == '.') {
        ++p;
        int fd = 0;
        for (; *p >= '0' && *p <= '9'; ++p, ++digits, ++fd)
            if (fd < 9) frac = frac * 10 + (*p - '0');
        // Pads the fraction to nanoseconds: ".25" leaves frac 25 and fd 2, and seven more tens
        // make 250000000.
        for (; fd < 9; ++fd) frac *= 10;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and a lone
    // sign fail.
    if (digits == 0) return false;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (p != text.c_str() + text.size()) return false;  // a NUL too: nothing may follow the number
    Nanos v = secs * kNsPerSec + frac;
    // The loop lets the limit itself through, so 4354819200.000000001 is caught only here.
    // `offset` is untouched on every false return.
    if (v > kOffsetReach * kNsPerSec) return false;
    offset = neg ? -v : v;
    return true;
}

bool readoffset(const std::string &path, Nanos &offset, std::string &why)
{
    // A FIFO would block the open for ever, and a device has no number.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            offset = 0;
            return true;
        }
        why = std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "not a regular file";
        return false;
    }
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) text.append(buf, static_cast<size_t>(n));
    // Saved before the close, which may change errno.
    int err = n < 0 ? errno : 0;
    ::close(fd);
    if (err) {
        why = std::strerror(err);
        return false;
    }
    if (!parseoffset(text, offset)) {
        why = text.find('\0') != std::string::npos ? "holds a NUL character" : "does not hold one number of seconds";
        return false;
    }
    return true;
}

bool writeoffset(const std::string &path, Nanos offset, std::string &why)
{
    // A link is written through to its file, which keeps its mode; a file
    // its owner made read-only stays as it is.
    std::error_code ec;
    std::filesystem::path canon = std::filesystem::weakly_canonical(path, ec);
    std::string target = ec ? path : canon.string();
    mode_t mode = 0644;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            why = "not a regular file";
            return false;
        }
        if ((st.st_mode & 0222) == 0) {  // even for a caller whom the mode does not stop
            why = "the file is read-only";
            return false;
        }
        // The rename needs rights on the directory only, so this open asks whether the caller may
        // write the file itself. Without O_TRUNC the old number stays intact.
        int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            why = std::strerror(errno);
            return false;
        }
        ::close(probe);
        mode = st.st_mode & 07777;
    }
    // In the target's own directory the rename stays within one file system. mkstemp replaces the
    // X's in place and creates the file for its owner only, hence the fchmod below.
    std::string tmp = target + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    std::string text = formatoffset(offset);
    int err = 0;
    // Keeps the first error only. A short write sets no errno, so errno is cleared beforehand and
    // a zero becomes EIO. The close runs even after a failure; the rename does not.
    auto step = [&err](bool done) {
        if (!done && !err) err = errno ? errno : EIO;
    };
    errno = 0;
    step(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    step(::fchmod(fd, mode) == 0);
    step(::close(fd) == 0);
    if (!err) step(::rename(tmp.c_str(), target.c_str()) == 0);
    if (err) {
        ::unlink(tmp.c_str());
        why = std::strerror(err);
        return false;
    }
    return true;
}

bool setoffset(const char *var, const std::string &path, Nanos offset, bool &told)
{
    std::string why;
    if (writeoffset(path, offset, why)) return true;
    // `told` belongs to the caller and is never cleared here, so a later success does not bring
    // the message back.
    if (!told)
        std::fprintf(stderr, "%s: %s file %s: cannot be set: %s\n", program_invocation_short_name, var, path.c_str(),
                     why.c_str());
    told = true;
    return false;
}

}  // namespace host
