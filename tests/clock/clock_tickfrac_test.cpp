// The share of the current BIOS tick still to run, on the virtual PC.
#include <gtest/gtest.h>

#include <cstdint>

#include "clock/clock.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace {

using peer::Nanos;

// One BIOS tick: 65536 periods of the 1193182 Hz timer clock.
constexpr double kTickNs = 65536.0 * 1e9 / 1193182.0;

// Called at a known place within a tick, tickfrac tells the share of the
// tick left to run within 2 percent.
TEST(ClockTickfrac, SharePlacesWithinTheTick)
{
    const double places[] = {0.0002, 0.01, 0.25, 0.5, 0.75, 0.99, 0.9996};  // share already run
    vpc::Machine m;
    for (double run : places) {
        float f = -1;
        double left = 0;
        m.exec([&] {
            // Find a tick edge by polling, as any program could.
            const uint32_t k = biosticks(nullptr);
            while (biosticks(nullptr) == k) {
            }
            const Nanos edge = m.now();  // within one poll after the edge
            while (m.now() < edge + static_cast<Nanos>(run * kTickNs))
                biosticks(nullptr);
            left = 100.0 * (edge + kTickNs - m.now()) / kTickNs;
            f = tickfrac();
        });
        EXPECT_NEAR(f, left, 2.0) << "share run " << run;
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 100.0f);
    }
}

// Each call waits for the rest of the tick and one whole tick.
TEST(ClockTickfrac, TakesTheRestOfTheTickAndOneMore)
{
    vpc::Machine m;
    m.exec([&] {
        const uint32_t k = biosticks(nullptr);
        while (biosticks(nullptr) == k) {
        }
        const Nanos t0 = m.now();
        const uint32_t k0 = biosticks(nullptr);
        tickfrac();
        EXPECT_EQ(biosticks(nullptr) - k0, 2u);
        EXPECT_GT(m.now() - t0, static_cast<Nanos>(1.9 * kTickNs));
        EXPECT_LT(m.now() - t0, static_cast<Nanos>(2.0 * kTickNs) + 100000);
    });
}

}  // namespace
