// One PC carried from call to call: the runners keep its clocks in a state
// file at the end of each call and start the next from it, after the time
// that passes in between, during which the PC stays on and its clocks run
// on at their rates.
#pragma once

#include <string>
#include <vector>

#include "platform/vpc/machine.h"

namespace pcstate {

// Starts the machine of `setup` from the state file `path`, `after`
// seconds after the call that wrote it. `given` names the options of this
// call: its zone, rates and real-time clock replace those of the file, and
// its clock offsets those that the clocks came to (a clock set by hand in
// between); its --utc is refused, the time being the file's. No file: the
// options alone, and nothing may pass before the first call. Returns an
// error message, empty when all is well.
std::string load(const std::string &path, double after, bool aftergiven, const std::vector<std::string> &given,
                 vpc::Setup &setup);

// Writes the machine's state now to `path`; false when it cannot.
bool save(const std::string &path, vpc::Machine &m);

// "90", "90s", "15m", "6h", "3.5d": seconds; false when it is none.
bool span(const std::string &text, double &seconds);

}  // namespace pcstate
