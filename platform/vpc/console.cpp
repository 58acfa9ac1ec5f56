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
        if (c.trace) traceline(c, TraceRun, "DOS sees the break at a console call: ^C, the program ends");
    }
    if (c.dosstop) return static_cast<ssize_t>(size);
    if (c.trace) [[unlikely]] tracetext(c, TraceCon, to == &Result::out ? "out" : "err", buf, size);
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
    if (c.trace) [[unlikely]] tracetext(c, TraceCon, "in", buf, n);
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

namespace vpc {
namespace {

// How much of the standard input the user has typed by now.
std::size_t typed(const Core &c)
{
    const std::string &text = c.setup.stdintext;
    if (c.now >= c.setup.stdinat) return text.size();
    if (c.setup.typedat < 0 || c.now < c.setup.typedat) return 0;
    return std::min(text.find('\n'), text.size());
}

}  // namespace
}  // namespace vpc

int16_t conready(void)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.doscost);
    int16_t ready = c.setup.realstdin || c.now >= c.setup.stdinat || c.inpos < vpc::typed(c);
    if (c.trace) [[unlikely]] vpc::traceline(c, vpc::TraceCon, "0Bh input status -> %d", ready);
    return ready;
}

int16_t conkeys(void)
{
    vpc::Core &c = vpc::current();
    return !c.setup.realstdin;
}

int16_t conkey(void)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.doscost);
    const std::string &text = c.setup.stdintext;
    int16_t key = -1;
    if (c.inpos < vpc::typed(c)) {
        char ch = text[c.inpos++];
        key = ch == '\n' ? '\r' : static_cast<unsigned char>(ch);
    } else if (c.now >= c.setup.stdinat) {
        key = 0x1A;
    }
    if (c.trace && key >= 0) [[unlikely]] vpc::traceline(c, vpc::TraceCon, "06h key -> %02X", key);
    return key;
}

void conecho(const char *s)
{
    vpc::Core &c = vpc::current();
    c.spend(c.setup.doscost);
    if (c.trace) [[unlikely]] vpc::tracetext(c, vpc::TraceCon, "echo", s, std::strlen(s));
}
