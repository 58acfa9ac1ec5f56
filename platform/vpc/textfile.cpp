// Files of the program's current directory as DOS text-mode streams:
// CR LF reads as LF, a Ctrl-Z ends the file on reading, LF is written as
// CR LF, and appending starts on a Ctrl-Z that ends the file. Writes that
// the disk has no room for fail after writing what fits.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

constexpr char kCtrlZ = 0x1A;

struct TextFile {
    Core *c = nullptr;
    FILE *stream = nullptr;
    int fd = -1;
    bool append = false;
    off_t pos = 0;       // raw offset in the file
    bool ended = false;  // reading met the Ctrl-Z
    char buffer[512];    // the stream's buffer, as small as a DOS C library's

    off_t size() const
    {
        struct stat st;
        return fstat(fd, &st) == 0 ? st.st_size : 0;
    }
    // The end as DOS programs see it: before a Ctrl-Z that ends the file.
    off_t end() const
    {
        off_t n = size();
        char last;
        if (n > 0 && pread(fd, &last, 1, n - 1) == 1 && last == kCtrlZ) --n;
        return n;
    }
    int rawat(off_t at) const
    {
        unsigned char b;
        return pread(fd, &b, 1, at) == 1 ? b : -1;
    }
};

ssize_t textread(void *cookie, char *buf, size_t size)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    f.c->spend(f.c->setup.doscost);
    size_t out = 0;
    char raw[512];
    while (out < size && !f.ended) {
        ssize_t n = pread(f.fd, raw, sizeof raw, f.pos);
        if (n <= 0) break;
        ssize_t i = 0;
        while (i < n && out < size) {
            char b = raw[i];
            if (b == kCtrlZ) {
                f.ended = true;
                break;
            }
            int next = i + 1 < n ? static_cast<unsigned char>(raw[i + 1]) : f.rawat(f.pos + i + 1);
            if (b == '\r' && next == '\n') {
                buf[out++] = '\n';
                i += 2;
            } else {
                buf[out++] = b;
                i += 1;
            }
        }
        f.pos += i;
    }
    return static_cast<ssize_t>(out);
}

ssize_t textwrite(void *cookie, const char *buf, size_t size)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    Core &c = *f.c;
    c.spend(c.setup.doscost);
    if (f.append) f.pos = f.end();
    std::string raw;
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n') raw += '\r';
        raw += buf[i];
    }
    off_t had = f.size();
    size_t fits = raw.size();
    off_t grows = std::max<off_t>(0, f.pos + static_cast<off_t>(raw.size()) - had);
    if (c.setup.diskfree >= 0 && grows > c.setup.diskfree) fits -= static_cast<size_t>(grows - c.setup.diskfree);
    ssize_t put = fits ? pwrite(f.fd, raw.data(), fits, f.pos) : 0;
    if (put < 0) return -1;
    f.pos += put;
    if (c.setup.diskfree >= 0) c.setup.diskfree -= std::max<off_t>(0, f.pos - had);
    if (static_cast<size_t>(put) == raw.size()) return static_cast<ssize_t>(size);
    // Short: count the program's bytes that reached the disk whole.
    size_t done = 0, rawdone = 0;
    while (done < size && rawdone + (buf[done] == '\n' ? 2 : 1) <= static_cast<size_t>(put))
        rawdone += buf[done++] == '\n' ? 2 : 1;
    return static_cast<ssize_t>(done);
}

int textseek(void *cookie, off64_t *offset, int whence)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : f.end();
    if (base + *offset < 0) return -1;
    f.pos = base + *offset;
    f.ended = false;
    *offset = f.pos;
    return 0;
}

int textclose(void *cookie)
{
    TextFile *f = static_cast<TextFile *>(cookie);
    Core &c = *f->c;
    c.spend(c.setup.filecost);
    c.files.erase(std::remove(c.files.begin(), c.files.end(), f->stream), c.files.end());
    int r = ::close(f->fd);
    delete f;
    return r;
}

// DOS names do not care about case; the host's do.
std::string findname(const std::string &dir, const char *name)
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

}  // namespace

}  // namespace vpc

FILE *dosopen(const char *name, const char *mode)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.filecost);
    char kind = mode[0];
    bool plus = false;
    for (const char *m = mode + 1; *m; ++m) {
        if (*m == '+') plus = true;
        else if (*m != 't') return nullptr;  // binary streams are not offered
    }
    int flags;
    switch (kind) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    // The stream decides what the program may do; the file is read for its end.
    case 'w': flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_RDWR | O_CREAT; break;
    default: return nullptr;
    }
    int fd = ::open(vpc::findname(c.setup.diskdir, name).c_str(), flags, 0644);
    if (fd < 0) return nullptr;
    auto *f = new vpc::TextFile;
    f->c = &c;
    f->fd = fd;
    f->append = kind == 'a';
    if (f->append) f->pos = f->end();
    const char *hostmode = plus ? (kind == 'r' ? "r+" : kind == 'w' ? "w+" : "a+") : (kind == 'r' ? "r" : "w");
    FILE *s = fopencookie(f, hostmode,
                          cookie_io_functions_t{vpc::textread, vpc::textwrite, vpc::textseek, vpc::textclose});
    if (!s) {
        ::close(fd);
        delete f;
        return nullptr;
    }
    setvbuf(s, f->buffer, _IOFBF, sizeof f->buffer);
    f->stream = s;
    c.files.push_back(s);
    return s;
}
