// The program on a Linux PC: the host machine stands in for the PC, and
// the program runs on it as it would from a DOS prompt.
#include <signal.h>

#include <cerrno>
#include <cstdio>

#include "driver/driver.h"
#include "platform/host/machine.h"
#include "platform/host/options.h"

int main(int argc, char **argv)
{
    // The Linux build's own options come off the command line first.
    host::Options o = host::parseoptions(argc, argv);
    if (int status = host::takeoptions(o); status >= 0) return status;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A console gone is a failed write, which ends the call with its hang-up.
    ::signal(SIGPIPE, SIG_IGN);
    // A hardware map the machine cannot start with ends the run before the
    // program begins, as a PC that fails its power-on test.
    std::string problem = host::startup();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
        return 3;
    }
    return krondal(static_cast<int>(o.rest.size()) - 1, o.rest.data());
}
