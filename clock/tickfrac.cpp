// Where the program stands within the current BIOS clock tick.
#include "clock/clock.h"
#include "platform/platform.h"

// One poll of the tick count. The midnight flag it may take is kept and
// handed back once, after the loops: handed back at once, it would be
// taken again by every later poll, and those polls would cost more than
// the ones before midnight.
static uint16_t poll(uint8_t *midnight)
{
    uint8_t flag = 0;
    uint16_t n = (uint16_t)biosticks(&flag);
    *midnight |= flag;
    return n;
}

// Counts polls from the tick ref up to the next tick edge, then polls
// over one whole tick; both loops cost the same per poll, so their ratio
// is the share of tick ref that was still to run.
static float measure(uint16_t ref, uint8_t midnight, int32_t *wholeout, uint16_t *endout)
{
    int32_t first = 0, whole = 0;
    uint16_t now;
    do {
        first++;
        now = poll(&midnight);
    } while (now == ref);
    ref = now;
    do {
        whole++;
        now = poll(&midnight);
    } while (now == ref);
    if (midnight)
        biosmidnight(midnight);
    if (wholeout)
        *wholeout = whole;
    if (endout)
        *endout = now;

    float share = (float)((float)first * 100.0 / whole);
    if (share < 0.0f)
        return 0.0f;
    if (share > 100.0f)
        return 100.0f;
    return share;
}

float tickfrac(void)
{
    uint8_t midnight = 0;
    uint16_t ref = poll(&midnight);
    return measure(ref, midnight, 0, 0);
}

float tickfrom(uint16_t ref, int32_t *whole, uint16_t *end) { return measure(ref, 0, whole, end); }

// Each round the same work as a round of the loops above, so that a count
// of them is a time.
uint16_t tickwait(int32_t polls)
{
    uint8_t midnight = 0;
    uint16_t n = 0;
    int32_t i = 0;
    do {
        i++;
        n = poll(&midnight);
    } while (i < polls);
    if (midnight)
        biosmidnight(midnight);
    return n;
}
