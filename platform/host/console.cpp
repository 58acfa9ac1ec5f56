// The console of the host program, its two ways to end, and the signals
// that end a program, taken over once the port is open.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

// The terminal's line discipline edits a line and a signal cuts its read
// short: prompts read whole lines.
int16_t conkeys(void) { return 0; }
int16_t conkey(void) { return -1; }
void conecho(const char *) {}

namespace {

volatile sig_atomic_t caught = 0;  // the signal that asked the program to end

// The first one tells the status: the end it caused is under way.
void onsignal(int sig)
{
    if (!caught) caught = sig;
}

// Every signal whose default would end the process where it stands and
// that a program may catch, but those that report a fault of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT): the
// call ends with its hang-up instead. SIGPIPE stays ignored from the
// start: the only one this program gets is a console gone, whose failed
// write ends the call in the same way. A signal the caller left ignored
// (nohup, a script's background job) stays ignored.
const std::vector<int> &endingsignals()
{
    static const std::vector<int> sigs = [] {
        std::vector<int> v{SIGHUP,  SIGINT,    SIGQUIT, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2, SIGXCPU,
                           SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR};
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) v.push_back(s);
        return v;
    }();
    return sigs;
}

}  // namespace

// No restart: a wait for the console's input gives up at once.
void pcbrkon(void)
{
    struct sigaction sa {};
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : endingsignals()) {
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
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
