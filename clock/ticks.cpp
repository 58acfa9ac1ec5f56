// The BIOS tick count as the program polls it.
#include "clock/clock.h"
#include "platform/platform.h"

// Reading the count takes the BIOS's midnight flag, and DOS advances its
// date only when its own clock read finds that flag: it goes back at once.
uint16_t ticklow(void)
{
    uint8_t midnight = 0;
    uint32_t n = biosticks(&midnight);
    if (midnight)
        biosmidnight(midnight);
    return (uint16_t)n;
}
