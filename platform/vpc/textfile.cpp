// Files of the program's current directory as DOS text-mode streams (see
// platform/textmode.h). Each call costs the machine time, the machine
// keeps the open streams, and writes that the disk has no room for fail
// after writing what fits.
#include <algorithm>
#include <memory>

#include "platform/platform.h"
#include "platform/textmode.h"
#include "platform/vpc/core.h"
#include "platform/vpc/disk.h"

namespace vpc {

namespace {

struct TextFile : textmode::File {
    Core *c = nullptr;
    FILE *stream = nullptr;
    char buffer[512];  // the stream's buffer, as small as a DOS C library's
};

ssize_t textread(void *cookie, char *buf, size_t size)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    f.c->spend(f.c->setup.doscost);
    return textmode::read(f, buf, size);
}

ssize_t textwrite(void *cookie, const char *buf, size_t size)
{
    TextFile &f = *static_cast<TextFile *>(cookie);
    Core &c = *f.c;
    c.spend(c.setup.doscost);
    off_t had = textmode::size(f.fd);
    ssize_t r = textmode::write(f, buf, size, c.setup.diskfree);
    if (c.setup.diskfree >= 0) c.setup.diskfree -= std::max<off_t>(0, textmode::size(f.fd) - had);
    return r;
}

int textseek(void *cookie, off64_t *offset, int whence)
{
    return textmode::seek(*static_cast<TextFile *>(cookie), offset, whence);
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

}  // namespace

}  // namespace vpc

FILE *dosopen(const char *name, const char *mode)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.filecost);
    auto f = std::make_unique<vpc::TextFile>();
    f->c = &c;
    cookie_io_functions_t io{vpc::textread, vpc::textwrite, vpc::textseek, vpc::textclose};
    FILE *s = nullptr;
    if (c.setup.disk) {
        textmode::Mode m = textmode::parsemode(mode);
        if (m.flags >= 0) s = textmode::attach(*f, c.setup.disk->open(name, m.flags), m, io);
    } else {
        s = textmode::open(*f, c.setup.diskdir, name, mode, 0, 0644, io);
    }
    if (!s) return nullptr;
    setvbuf(s, f->buffer, _IOFBF, sizeof f->buffer);
    f->stream = s;
    c.files.push_back(s);
    f.release();
    return s;
}
