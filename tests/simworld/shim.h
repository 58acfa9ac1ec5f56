// What the stand-ins for the C library's calls share.
#pragma once

namespace simworld {

// The next definition of a function of the C library (the real one).
void *nextdefinition(const char *name);

// The simulated device's answer to an ioctl: false when fd is no
// simulated device, else true with the call's result in `result`.
bool deviceioctl(int fd, unsigned long request, void *arg, int &result);

}  // namespace simworld
