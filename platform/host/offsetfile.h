// A virtual clock kept as an offset from the system clock: one decimal
// number of seconds, as text, in a file of its own. A missing file is 0.
#pragma once

#include <string>

#include "platform/host/timebase.h"

namespace host {

// False with a reason when the file exists but cannot be read or does
// not hold one number.
bool readoffset(const std::string &path, Nanos &offset, std::string &why);
// Writes a new file beside the old one and renames it over it, so that a
// reader never sees half a number. False when any step fails.
bool writeoffset(const std::string &path, Nanos offset);

// The text of an offset and back, exact to the nanosecond.
std::string formatoffset(Nanos offset);
bool parseoffset(const std::string &text, Nanos &offset);

}  // namespace host
