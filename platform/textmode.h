// DOS text mode over a host file: CR LF reads as LF, a Ctrl-Z that is the
// file's last byte ends it on reading (one amid the file is passed over),
// LF is written as CR LF, and appending starts on a Ctrl-Z that ends the
// file. The pieces every POSIX machine's dosopen
// needs, on the rules of platform/textrules.h; each machine wraps them in
// its own stream, with its own costs and limits.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/textrules.h"

namespace textmode {

// One text stream's place in its host file, and the file's bytes as the
// stream functions below reach them. A machine that keeps its files
// elsewhere gives them a type of its own with these members.
struct File {
    int fd = -1;
    bool append = false;
    off_t pos = 0;       // raw offset in the file
    bool ended = false;  // reading met the final Ctrl-Z

    off_t size() const
    {
        struct stat st;
        return fstat(fd, &st) == 0 ? st.st_size : 0;
    }
    ssize_t readat(char *buf, std::size_t n, off_t at) const { return pread(fd, buf, n, at); }
    ssize_t writeat(const char *buf, std::size_t n, off_t at) const { return pwrite(fd, buf, n, at); }
};

// The end as DOS programs see it: before a Ctrl-Z that ends the file.
template <class F>
off_t end(const F &f)
{
    off_t n = f.size();
    char last = 0;
    if (n > 0 && f.readat(&last, 1, n - 1) != 1) last = 0;
    return end(n, last);
}

// Reads at the stream's place and moves it on; stops for good at a final Ctrl-Z.
// Returns the bytes given to the program, 0 at the end, -1 on an error.
template <class F>
ssize_t read(F &f, char *buf, std::size_t size)
{
    std::size_t out = 0;
    char raw[512];
    while (out < size && !f.ended) {
        ssize_t n = f.readat(raw, sizeof raw, f.pos);
        if (n < 0) return out ? static_cast<ssize_t>(out) : -1;
        if (n == 0) break;
        ssize_t i = 0;
        while (i < n && out < size) {
            char c = 0;
            int k = decode(raw + i, n - i, false, &c);
            if (k == -1) {  // a CR or a Ctrl-Z ends the chunk: the byte after it decides
                char pair[2] = {raw[i], 0};
                bool more = f.readat(pair + 1, 1, f.pos + i + 1) == 1;
                k = decode(pair, more ? 2 : 1, !more, &c);
            }
            if (k == 0) {
                f.ended = true;
                break;
            }
            if (k == kPassed) {
                i++;
                continue;
            }
            buf[out++] = c;
            i += k;
        }
        f.pos += i;
    }
    return static_cast<ssize_t>(out);
}

// The program's bytes as they go to the file.
inline std::string encode(const char *buf, std::size_t size)
{
    std::string raw;
    raw.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        char two[2];
        raw.append(two, encode(buf[i], two));
    }
    return raw;
}

// Writes at the stream's place (at the end when appending) and moves it on;
// the file grows by at most `room` bytes (-1: no limit), and what does not
// fit is left out. Returns how many of the program's bytes reached the file
// whole; -1 when the file failed before any did.
template <class F>
ssize_t write(F &f, const char *buf, std::size_t size, off_t room = -1)
{
    if (f.append) f.pos = end(f);
    std::string raw = encode(buf, size);
    std::size_t fits = raw.size();
    if (room >= 0) {
        off_t over = f.pos + static_cast<off_t>(raw.size()) - f.size() - room;
        if (over > 0) fits -= std::min(fits, static_cast<std::size_t>(over));
    }
    std::size_t put = 0;
    bool failed = false;
    while (put < fits) {
        ssize_t n = f.writeat(raw.data() + put, fits - put, f.pos);
        if (n <= 0) {
            failed = true;
            break;
        }
        put += static_cast<std::size_t>(n);
        f.pos += n;
    }
    if (put == raw.size()) return static_cast<ssize_t>(size);
    std::size_t done = covered(buf, size, put);
    return done || !failed ? static_cast<ssize_t>(done) : -1;  // the stream then reports the error
}

// Moves the stream's place; the end is the one DOS programs see.
template <class F>
int seek(F &f, off64_t *offset, int whence)
{
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : end(f);
    if (base + *offset < 0) return -1;
    f.pos = base + *offset;
    f.ended = false;
    *offset = f.pos;
    return 0;
}

// A stream's open mode: "r", "w", "a", each with "+" and "t" allowed.
struct Mode {
    int flags = -1;                 // for open(2); -1: not a mode offered
    bool append = false;
    const char *hostmode = nullptr; // for the host's stream
};

inline Mode parsemode(const char *mode)
{
    Mode m;
    Access a = access(mode);
    char kind = a.kind;
    bool plus = a.plus;
    switch (kind) {
    case 'r': m.flags = plus ? O_RDWR : O_RDONLY; break;
    // The stream decides what the program may do; the file is read for its end.
    case 'w': m.flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case 'a': m.flags = O_RDWR | O_CREAT; break;
    default: return m;
    }
    m.append = kind == 'a';
    m.hostmode = plus ? (kind == 'r' ? "r+" : kind == 'w' ? "w+" : "a+") : (kind == 'r' ? "r" : "w");
    return m;
}

// DOS names do not care about case; the host's do. The name as given when
// no file matches it.
inline std::string findname(const std::string &dir, const char *name)
{
    std::string exact = dir + "/" + name;
    struct stat st;
    if (stat(exact.c_str(), &st) == 0) return exact;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (strcasecmp(e->d_name, name) == 0) {
                exact = dir + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return exact;
}

// Makes the text stream of mode m over f, whose file is open and is then
// the stream's. Null when no stream can be made.
template <class T>
FILE *stream(T &f, const Mode &m, cookie_io_functions_t io)
{
    f.append = m.append;
    if (f.append) f.pos = end(f);
    return fopencookie(&f, m.hostmode, io);
}

// The stream over fd, an open file the stream then owns (closed here when
// no stream can be made). Null when fd is -1.
template <class T>
FILE *attach(T &f, int fd, const Mode &m, cookie_io_functions_t io)
{
    f.fd = fd;
    if (f.fd < 0) return nullptr;
    FILE *s = stream(f, m, io);
    if (!s) ::close(f.fd);
    return s;
}

// Opens `name` in `dir` as a text stream of `mode` over f, the machine's
// record of the stream (a File with what the machine keeps besides), which
// the stream's functions io are given. `flags` go to open(2) besides the
// mode's, `perm` to a new file. Null when the mode is not offered or the
// file does not open; f is then still the caller's to free.
template <class T>
FILE *open(T &f, const std::string &dir, const char *name, const char *mode, int flags, mode_t perm,
           cookie_io_functions_t io)
{
    Mode m = parsemode(mode);
    if (m.flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // A DOS file is a regular file or a character device (as NUL is); a
    // FIFO, which must not block the open, or a directory is not.
    int fd = ::open(findname(dir, name).c_str(), m.flags | flags | O_NONBLOCK, perm);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)))) {
        ::close(fd);
        fd = -1;
        errno = EACCES;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return attach(f, fd, m, io);
}

// The DOS error code for a failed open's errno.
inline uint16_t doserror(int err)
{
    switch (err) {
    case ENOENT: return 2;   // file not found
    case ENOTDIR: return 3;  // path not found
    case EMFILE:
    case ENFILE: return 4;   // no handle left
    case EINVAL: return 1;   // not a mode offered
    default: return 5;       // access denied
    }
}

}  // namespace textmode
