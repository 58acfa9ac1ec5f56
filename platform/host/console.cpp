// The console of the host program, its two ways to end, and the signals
// that end a program, taken over once the port is open.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/platform.h"

FILE *conout(void)
{
    // Each message reaches the terminal as it is printed, also while the
    // program then waits on the line.
    static FILE *out = [] {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        return stdout;
    }();
    return out;
}

FILE *conin(void) { return stdin; }

FILE *conerr(void) { return stderr; }

// The read itself gives up at a signal (pcbrkon takes them without restart).
int16_t conready(void) { return 1; }

namespace {

volatile sig_atomic_t caught = 0;  // the signal that asked the program to end

void onsignal(int sig) { caught = sig; }

}  // namespace

// No restart: a wait for the console's input gives up at once.
void pcbrkon(void)
{
    struct sigaction sa {};
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// As a shell reports a program that a signal ended: 128 and its number. A
// console that takes no more output (a closed pipe) ends the call as a
// SIGPIPE would.
int16_t pcbreak(void)
{
    if (caught) return static_cast<int16_t>(128 + caught);
    if (std::ferror(stdout)) return 128 + SIGPIPE;
    return 0;
}

void pcexit(int status)
{
    std::fflush(nullptr);
    std::exit(status);
}

void pcabort(void)
{
    std::fputs("Abnormal program termination\r\n", conerr());
    std::fflush(nullptr);
    std::exit(3);
}
