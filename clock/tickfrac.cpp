// Where the program stands within the current BIOS clock tick.
#include "clock/clock.h"
#include "platform/platform.h"

// Counts polls up to the next tick edge, then polls over one whole tick;
// both loops cost the same per poll, so their ratio is the share of the
// tick that was still to run.
float tickfrac(void)
{
    int32_t first = 0, whole = 0;
    uint16_t ref = ticklow();
    uint16_t now;
    do {
        first++;
        now = ticklow();
    } while (now == ref);
    ref = now;
    do {
        whole++;
        now = ticklow();
    } while (now == ref);

    float share = (float)((float)first * 100.0 / whole);
    if (share < 0.0f)
        return 0.0f;
    if (share > 100.0f)
        return 100.0f;
    return share;
}
