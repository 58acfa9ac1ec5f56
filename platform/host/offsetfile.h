// A virtual clock kept as an offset from the system clock: one decimal
// number of seconds, as text, in a file of its own. A missing file is 0.
#pragma once

#include <string>

#include "platform/host/timebase.h"

namespace host {

// The largest offset taken, in seconds: from the first moment of 1970 to
// the last of 2107, where DOS dates end. Nothing further is a clock.
constexpr long long kOffsetReach = 4354819200LL;

// False with a reason when the file exists but cannot be read, is not a
// regular file or does not hold one number within reach.
bool readoffset(const std::string &path, Nanos &offset, std::string &why);
// Writes a new file beside the old one (beside a link's target) and
// renames it over it, so that a reader never sees half a number. False
// with the reason when any step fails or the file may not be written.
bool writeoffset(const std::string &path, Nanos offset, std::string &why);
// writeoffset for the file of variable `var`; a failure is told on
// standard error with its reason, the first time only (`told`).
bool setoffset(const char *var, const std::string &path, Nanos offset, bool &told);

// The text of an offset and back, exact to the nanosecond.
std::string formatoffset(Nanos offset);
bool parseoffset(const std::string &text, Nanos &offset);

}  // namespace host
