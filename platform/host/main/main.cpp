// The program on a Linux PC: the host machine stands in for the PC, and
// the program runs on it as it would from a DOS prompt.
#include <cerrno>
#include <cstdio>

#include "driver/driver.h"
#include "platform/host/machine.h"
#include "platform/host/options.h"
#include "platform/host/refclock.h"

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const char *name = program_invocation_short_name;
    host::Options o = host::parseoptions(argc, argv);
    if (!o.error.empty()) {
        std::fprintf(stderr, "%s: %s (--help tells the options)\n", name, o.error.c_str());
        return 3;
    }
    if (o.help) {
        std::fputs(host::usage(name).c_str(), stdout);
        return 0;
    }
    if (o.shm >= 0) {
        host::RefClock &r = host::refclock();
        std::string why;
        if (!r.shm.attach(o.shm, why)) {
            std::fprintf(stderr, "%s: SHM unit %d: %s\n", name, o.shm, why.c_str());
            return 3;
        }
        r.unit = o.shm;
        r.samples = o.samples;
    }
    // A hardware map the machine cannot start with ends the run before the
    // program begins, as a PC that fails its power-on test.
    std::string problem = host::startup();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", name, problem.c_str());
        return 3;
    }
    return krondal(static_cast<int>(o.rest.size()) - 1, o.rest.data());
}
