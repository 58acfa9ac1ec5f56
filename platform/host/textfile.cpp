// Files of the current directory as DOS text-mode streams. Every failure
// of the host's file system reaches the program as a failed stdio call.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/textmode.h"

namespace {

struct TextFile {
    int fd = -1;
    bool append = false;
    off_t pos = 0;       // raw offset in the file
    bool ended = false;  // reading met the Ctrl-Z
};

ssize_t textread(void *cookie, char *buf, size_t size)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    return textmode::read(f.fd, f.pos, f.ended, buf, size);
}

ssize_t textwrite(void *cookie, const char *buf, size_t size)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    if (f.append) f.pos = textmode::end(f.fd);
    std::string raw = textmode::encode(buf, size);
    size_t put = 0;
    while (put < raw.size()) {
        ssize_t n = pwrite(f.fd, raw.data() + put, raw.size() - put, f.pos);
        if (n <= 0) break;
        put += static_cast<size_t>(n);
        f.pos += n;
    }
    if (put == raw.size()) return static_cast<ssize_t>(size);
    size_t done = textmode::covered(buf, size, put);
    return done ? static_cast<ssize_t>(done) : -1;  // the stream then reports the error
}

int textseek(void *cookie, off64_t *offset, int whence)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : textmode::end(f.fd);
    if (base + *offset < 0) return -1;
    f.pos = base + *offset;
    f.ended = false;
    *offset = f.pos;
    return 0;
}

int textclose(void *cookie)
{
    TextFile *f = static_cast<TextFile *>(cookie);
    int r = ::close(f->fd);
    delete f;
    return r;
}

}  // namespace

FILE *dosopen(const char *name, const char *mode)
{
    textmode::Mode m = textmode::parsemode(mode);
    if (m.flags < 0) return nullptr;
    int fd = ::open(textmode::findname(".", name).c_str(), m.flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    auto *f = new TextFile;
    f->fd = fd;
    f->append = m.append;
    if (f->append) f->pos = textmode::end(fd);
    FILE *s = fopencookie(f, m.hostmode, cookie_io_functions_t{textread, textwrite, textseek, textclose});
    if (!s) {
        ::close(fd);
        delete f;
    }
    return s;
}
