// Packed BCD, the real-time clock's number format.
#include <gtest/gtest.h>

#include "clock/clock.h"

namespace {

// Holds tobcd and frombcd to each other for 0 to 99, by fixed pairs and then digit by digit.
TEST(ClockBcd, Cases)
{
    struct Case {
        int n;
        unsigned bcd;
    } const cases[] = {{0, 0x00}, {7, 0x07}, {10, 0x10}, {19, 0x19}, {20, 0x20}, {59, 0x59}, {99, 0x99}};
    for (const Case &c : cases) {
        EXPECT_EQ(tobcd(static_cast<int16_t>(c.n)), c.bcd) << c.n;
        EXPECT_EQ(frombcd(static_cast<uint16_t>(c.bcd)), c.n) << std::hex << c.bcd;
    }
}

TEST(ClockBcd, RoundTripEveryValue)
{
    for (int n = 0; n <= 99; n++) {
        // One byte holds both digits: 59 gives 0x59, tens 5 in the high half, units 9 in the low.
        const uint8_t b = tobcd(static_cast<int16_t>(n));
        EXPECT_EQ(b >> 4, n / 10) << n;
        EXPECT_EQ(b & 0x0F, n % 10) << n;
        EXPECT_EQ(frombcd(b), n);
    }
}

}  // namespace
