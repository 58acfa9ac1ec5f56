/*
 * Answers from one flag and one path that its functions share; once the flag is raised, nothing
 * here lowers it again.
 */
#include "platform/host/privilege.h"

#include <sys/auxv.h>

namespace host {

namespace {

bool pretend = false;

std::string &conf()
{
    static std::string path = "/etc/krondal.conf";
    return path;
}

}  // namespace

bool privileged() { return pretend || ::getauxval(AT_SECURE) != 0; }

const std::string &privconf() { return conf(); }

void pretendprivileged(const std::string &path)
{
    pretend = true;
    conf() = path;
}

}  // namespace host
