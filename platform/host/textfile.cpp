// Files of the current directory as DOS text-mode streams. Every failure
// of the host's file system reaches the program as a failed stdio call.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/host/privilege.h"
#include "platform/platform.h"
#include "platform/textmode.h"

namespace {

using TextFile = textmode::File;

uint16_t openerr = 0;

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
    if (s)
        f.release();
    else
        openerr = textmode::doserror(errno);
    return s;
}

uint16_t dosopenerr(void) { return openerr; }
