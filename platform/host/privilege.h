// A run with privilege that its caller does not have: set-user-ID,
// set-group-ID or file capabilities such as cap_sys_time. Then nothing the
// caller chooses (environment, devices, files of the working directory)
// may decide what time is set.
#pragma once

#include <string>

namespace host {

// The kernel's secure-execution flag for this process.
bool privileged();
// The file a privileged run takes its hardware map from: /etc/krondal.conf.
const std::string &privconf();
// Makes privileged() true for the rest of the process, with the hardware
// map from `conf`. For tests of the privileged paths without the
// privilege: reachable from no input.
void pretendprivileged(const std::string &conf = "/etc/krondal.conf");

}  // namespace host
