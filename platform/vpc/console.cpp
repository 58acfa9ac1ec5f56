// The program's console: standard output and error captured into the
// run's result (and copied to the host's when asked), standard input from
// the set-up's script or the host's own input. No line-end translation.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "platform/vpc/core.h"

namespace vpc {

namespace {

ssize_t writeout(void *cookie, const char *buf, size_t size, std::string Result::*to, FILE *host)
{
    Core &c = *static_cast<Core *>(cookie);
    c.spend(c.setup.doscost);
    // DOS looks for Ctrl-C and Ctrl-Break at each console call: with its
    // own handler it shows "^C" and ends the program there.
    if (c.brkseen && !c.brkon && !c.dosstop) {
        c.dosstop = true;
        c.result.out += "^C\r\n";
    }
    if (c.dosstop) return static_cast<ssize_t>(size);
    (c.result.*to).append(buf, size);
    if (c.setup.passthrough) {
        std::fwrite(buf, 1, size, host);
        std::fflush(host);
    }
    return static_cast<ssize_t>(size);
}

ssize_t stdoutwrite(void *cookie, const char *buf, size_t size)
{
    return writeout(cookie, buf, size, &Result::out, stdout);
}

ssize_t stderrwrite(void *cookie, const char *buf, size_t size)
{
    return writeout(cookie, buf, size, &Result::err, stderr);
}

ssize_t stdinread(void *cookie, char *buf, size_t size)
{
    Core &c = *static_cast<Core *>(cookie);
    c.spend(c.setup.doscost);
    if (c.setup.realstdin) return ::read(0, buf, size);
    // The user types the input only at stdinat: the read waits for it.
    if (c.now < c.setup.stdinat) c.step(c.setup.stdinat);
    const std::string &text = c.setup.stdintext;
    std::size_t n = c.inpos < text.size() ? std::min(size, text.size() - c.inpos) : 0;
    std::memcpy(buf, text.data() + c.inpos, n);
    c.inpos += n;
    return static_cast<ssize_t>(n);
}

FILE *unbuffered(Core *c, const char *mode, cookie_io_functions_t io)
{
    FILE *f = fopencookie(c, mode, io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

}  // namespace

void Core::openconsole()
{
    out = unbuffered(this, "w", cookie_io_functions_t{nullptr, stdoutwrite, nullptr, nullptr});
    err = unbuffered(this, "w", cookie_io_functions_t{nullptr, stderrwrite, nullptr, nullptr});
    in = unbuffered(this, "r", cookie_io_functions_t{stdinread, nullptr, nullptr, nullptr});
}

}  // namespace vpc

FILE *conout(void)
{
    vpc::Core *c = vpc::currentornull();
    return c ? c->out : stdout;
}

FILE *conerr(void)
{
    vpc::Core *c = vpc::currentornull();
    return c ? c->err : stderr;
}

FILE *conin(void)
{
    vpc::Core *c = vpc::currentornull();
    return c ? c->in : stdin;
}

int16_t conready(void)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.doscost);
    return c.setup.realstdin || c.now >= c.setup.stdinat;
}
