// The console of the host program, and its two ways to end.
#include <cstdio>
#include <cstdlib>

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
