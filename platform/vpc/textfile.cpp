// Files of the program's current directory as DOS text-mode streams (see
// platform/textmode.h). Each call costs the machine time, the machine
// keeps the open streams, and writes that the disk has no room for fail
// after writing what fits.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/textmode.h"
#include "platform/vpc/core.h"
#include "platform/vpc/disk.h"

namespace vpc {

namespace {

// A stream's file is a host file or, on a disk in memory, the bytes there;
// the text-mode functions reach it through these members, which stand in
// for those of textmode::File.
struct TextFile : textmode::File {
    Core *c = nullptr;
    FILE *stream = nullptr;
    std::string *bytes = nullptr;  // the file on the disk in memory; null: fd
    char buffer[512];  // the stream's buffer, as small as a DOS C library's

    off_t size() const { return bytes ? static_cast<off_t>(bytes->size()) : File::size(); }
    ssize_t readat(char *buf, std::size_t n, off_t at) const
    {
        if (!bytes) return File::readat(buf, n, at);
        std::size_t from = static_cast<std::size_t>(at);
        if (at < 0 || from >= bytes->size()) return 0;
        n = std::min(n, bytes->size() - from);
        std::memcpy(buf, bytes->data() + from, n);
        return static_cast<ssize_t>(n);
    }
    // Past the end the file grows with zeros up to `at`, as a host file does.
    ssize_t writeat(const char *buf, std::size_t n, off_t at) const
    {
        if (!bytes) return File::writeat(buf, n, at);
        if (at < 0) return -1;
        std::size_t from = static_cast<std::size_t>(at);
        if (bytes->size() < from + n) bytes->resize(from + n);
        std::memcpy(bytes->data() + from, buf, n);
        return static_cast<ssize_t>(n);
    }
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
    off_t had = f.size();
    ssize_t r = textmode::write(f, buf, size, c.setup.diskfree);
    if (c.setup.diskfree >= 0) c.setup.diskfree -= std::max<off_t>(0, f.size() - had);
    return r;
}

int textseek(void *cookie, off64_t *offset, int whence)
{
    return textmode::seek(*static_cast<TextFile *>(cookie), offset, whence);
}

// The records of closed streams, for the next ones: a fuzz target opens
// files thousands of times a second, and fresh memory costs it more than
// the opening itself.
std::vector<std::unique_ptr<TextFile>> &spare()
{
    thread_local std::vector<std::unique_ptr<TextFile>> kept;
    return kept;
}

std::unique_ptr<TextFile> newrecord()
{
    std::vector<std::unique_ptr<TextFile>> &kept = spare();
    if (kept.empty()) return std::make_unique<TextFile>();
    std::unique_ptr<TextFile> f = std::move(kept.back());
    kept.pop_back();
    *f = TextFile();
    return f;
}

int textclose(void *cookie)
{
    TextFile *f = static_cast<TextFile *>(cookie);
    Core &c = *f->c;
    c.spend(c.setup.filecost);
    c.files.erase(std::remove(c.files.begin(), c.files.end(), f->stream), c.files.end());
    int r = f->bytes ? 0 : ::close(f->fd);
    spare().emplace_back(f);
    return r;
}

}  // namespace

}  // namespace vpc

namespace {

uint16_t openerr = 0;

}  // namespace

uint16_t dosopenerr(void) { return openerr; }

FILE *dosopen(const char *name, const char *mode)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.filecost);
    std::unique_ptr<vpc::TextFile> f = vpc::newrecord();
    f->c = &c;
    cookie_io_functions_t io{vpc::textread, vpc::textwrite, vpc::textseek, vpc::textclose};
    FILE *s = nullptr;
    for (const std::string &ro : c.setup.readonly)
        if (strcasecmp(ro.c_str(), name) == 0 && textmode::access(mode).writes()) {
            openerr = 5;
            return nullptr;
        }
    if (c.setup.disk) {
        textmode::Mode m = textmode::parsemode(mode);
        if (m.flags >= 0 && (f->bytes = c.setup.disk->open(name, m.flags))) s = textmode::stream(*f, m, io);
        if (!s) openerr = m.flags < 0 ? 1 : 2;
    } else {
        s = textmode::open(*f, c.setup.diskdir, name, mode, 0, 0644, io);
        if (!s) openerr = textmode::doserror(errno);
    }
    if (!s) return nullptr;
    setvbuf(s, f->buffer, _IOFBF, sizeof f->buffer);
    f->stream = s;
    c.files.push_back(s);
    f.release();
    return s;
}
