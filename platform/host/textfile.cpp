// Files of the current directory as DOS text-mode streams. Every failure
// of the host's file system reaches the program as a failed stdio call.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/host/privilege.h"
#include "platform/platform.h"
#include "platform/textmode.h"

namespace {

using TextFile = textmode::File;

uint16_t openerr = 0;

// The streams open, with their files: the program's end closes those it
// left open, as DOS closes a program's files.
struct Open {
    TextFile *file;
    FILE *stream;
};
std::vector<Open> &opened()
{
    static auto *v = new std::vector<Open>;  // never destroyed: closeall runs at the very end
    return *v;
}

void closeall()
{
    while (!opened().empty()) std::fclose(opened().back().stream);  // its close takes it off
}

ssize_t textread(void *cookie, char *buf, size_t size)
{
    return textmode::read(*static_cast<TextFile *>(cookie), buf, size);
}

ssize_t textwrite(void *cookie, const char *buf, size_t size)
{
    return textmode::write(*static_cast<TextFile *>(cookie), buf, size);
}

int textseek(void *cookie, off64_t *offset, int whence)
{
    return textmode::seek(*static_cast<TextFile *>(cookie), offset, whence);
}

int textclose(void *cookie)
{
    TextFile *f = static_cast<TextFile *>(cookie);
    auto &v = opened();
    v.erase(std::remove_if(v.begin(), v.end(), [f](const Open &o) { return o.file == f; }), v.end());
    int r = ::close(f->fd);
    delete f;
    return r;
}

}  // namespace

FILE *dosopen(const char *name, const char *mode)
{
    auto f = std::make_unique<TextFile>();
    // A privileged run follows no link of the working directory: it could
    // point at any file the privilege reaches.
    int flags = O_CLOEXEC | (host::privileged() ? O_NOFOLLOW : 0);
    FILE *s = textmode::open(*f, ".", name, mode, flags, 0666,
                             cookie_io_functions_t{textread, textwrite, textseek, textclose});
    if (!s) {
        openerr = textmode::doserror(errno);
        return nullptr;
    }
    static bool atend = std::atexit(closeall) == 0;
    (void)atend;
    opened().push_back(Open{f.release(), s});
    return s;
}

uint16_t dosopenerr(void) { return openerr; }
