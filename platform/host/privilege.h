// A run with privilege that its caller does not have: set-user-ID,
// set-group-ID or file capabilities such as cap_sys_time. Then nothing the
// caller chooses (environment, devices, files of the working directory)
// may decide what time is set.
#pragma once

namespace host {

// The kernel's secure-execution flag for this process.
bool privileged();
// Makes privileged() true for the rest of the process. For tests of the
// privileged paths without the privilege: reachable from no input.
void pretendprivileged();

}  // namespace host
