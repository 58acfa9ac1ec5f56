// The Linux build's own options, taken off the command line before the
// program sees it: the program looks only at its first argument ("-d").
#pragma once

#include <string>
#include <vector>

namespace host {

struct Options {
    bool help = false;
    int shm = -1;      // --shm UNIT; -1: set the clocks
    int samples = 16;  // --samples N
    bool rtc = false;  // --rtc
    std::vector<char *> rest;  // the program's own command line, argv[0] first
    std::string error;         // empty when the command line is good
};

Options parseoptions(int argc, char **argv);
// Acts on the options before the program starts: tells a bad command line
// (status 3) or the help (status 0), attaches the reference clock's unit
// (status 3 when it cannot be). -1: the program is to run.
int takeoptions(const Options &o);
// The text of --help, for the program named `name`.
std::string usage(const std::string &name);

}  // namespace host
