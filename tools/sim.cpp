// krondal-sim / krondalb-sim: runs the program once on the virtual PC, in
// the current directory, with the modem and the time service on its port.
// The console is the program's own; the exit status is the program's.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/support/scenario.h"

#ifdef KRONDALB
static const char prog[] = "krondalb-sim";
#else
static const char prog[] = "krondal-sim";
#endif

int main(int argc, char **argv)
{
    scenario::Options o;
    o.setup.realstdin = true;
    o.setup.passthrough = true;  // diskdir stays ".": the current directory
    std::string err = scenario::parse(std::vector<std::string>(argv + 1, argv + argc), o);
    if (o.help) {
        std::fputs(scenario::usage(prog).c_str(), stdout);
        return 0;
    }
    if (!err.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", prog, err.c_str(), scenario::usage(prog).c_str());
        return 64;
    }
    scenario::Call call(o);
    vpc::Result r = call.run(krondal);
    std::fflush(stdout);
    if (!o.report.empty()) {
        std::ofstream f(o.report);
        f << call.report(r) << "\n";
        if (!f) std::fprintf(stderr, "%s: cannot write %s\n", prog, o.report.c_str());
    }
    return r.status;
}
