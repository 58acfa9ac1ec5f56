#include "platform/host/settings.h"

#include <cstdlib>

namespace host {

namespace {

std::string env(const char *name, const char *fallback)
{
    const char *v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

Settings Settings::fromenv()
{
    Settings s;
    s.com[0] = env("KRONDAL_COM1", "/dev/ttyS0");
    s.com[1] = env("KRONDAL_COM2", "/dev/ttyS1");
    s.com[2] = env("KRONDAL_COM3", "/dev/ttyS2");
    s.com[3] = env("KRONDAL_COM4", "/dev/ttyS3");
    s.clock = env("KRONDAL_CLOCK", "system");
    s.rtc = env("KRONDAL_RTC", "/dev/rtc0");
    s.lpt1 = env("KRONDAL_LPT1", "/dev/parport0");
    return s;
}

}  // namespace host
