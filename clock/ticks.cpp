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

// The BIOS counts 0x1800B0 ticks a day, then starts again at 0: across
// midnight the low word falls short of its turn by 0xB0, so a span of
// fewer ticks than that comes out as that many below a whole turn.
static const uint16_t DAYSHORT = 0xB0;

uint16_t tickspan(uint16_t from, uint16_t to)
{
    uint16_t n = (uint16_t)(to - from);
    if (n >= (uint16_t)(0 - DAYSHORT))
        n = (uint16_t)(n + DAYSHORT);
    return n;
}
