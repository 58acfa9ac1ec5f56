#include "platform/host/privilege.h"

#include <sys/auxv.h>

namespace host {

namespace {

bool pretend = false;

}  // namespace

bool privileged() { return pretend || ::getauxval(AT_SECURE) != 0; }

void pretendprivileged() { pretend = true; }

}  // namespace host
