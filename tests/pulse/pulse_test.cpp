// The printer-port check at the end of cominit and the time-mark pulse,
// on the virtual PC's printer port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "pulse/pulse.h"
#include "serial/serial.h"
#include "tests/support/serial_script.h"

namespace {

using namespace serialtest;

struct CheckCase {
    const char *name;
    vpc::Setup::Lpt lpt;
    int16_t lpt1;                        // as configured
    const char *out;
    std::uint16_t lpadr;                 // after cominit
    int16_t lpt1after;
    std::vector<std::uint8_t> writes;    // to the data register
};

const CheckCase checkcases[] = {
    {"present", vpc::Setup::LptPresent, 1, "", 0x378, 1, {0x01, 0x00}},
    {"absent", vpc::Setup::LptAbsent, 1,
     "\n printer-port not installed in system.\n pulsing selection disabled.", 0, 0, {}},
    {"dead", vpc::Setup::LptDead, 1,
     "\n printer-port does not respond to pulse.\n pulsing selection will be disabled.", 0x378, 0,
     {0x01}},
    // Not wanted: the BIOS word is not read, lpadr keeps its built-in value.
    {"off, present", vpc::Setup::LptPresent, 0, "", 0x37a, 0, {}},
    {"off, absent", vpc::Setup::LptAbsent, 0, "", 0x37a, 0, {}},
};

TEST(Pulse, CheckAtTheEndOfCominit)
{
    for (const CheckCase &c : checkcases) {
        SCOPED_TRACE(c.name);
        vpc::Setup setup;
        setup.lpt = c.lpt;
        vpc::Machine m(setup);
        Script peer(m);
        peer.lines(kModemUp);
        ConfigRecord after{};
        vpc::Result res = m.exec([&] {
            cfg.lpt1 = c.lpt1;
            cominit();
            after = cfg;
        });
        EXPECT_EQ(res.out, c.out);
        EXPECT_EQ(after.lpadr, c.lpadr);
        EXPECT_EQ(after.lpt1, c.lpt1after);
        std::vector<std::uint8_t> writes;
        for (const vpc::LptWrite &w : m.lptwrites()) writes.push_back(w.value);
        EXPECT_EQ(writes, c.writes);
    }
}

// Each call: D0 high, then low a moment later; between pulses D0 is low.
TEST(Pulse, OnePulsePerCall)
{
    for (int calls : {1, 3, 12}) {
        SCOPED_TRACE(calls);
        vpc::Machine m;
        Script peer(m);
        peer.lines(kModemUp);
        size_t checkwrites = 0;
        int checkpulses = 0;
        m.exec([&] {
            cfg.lpt1 = 1;
            cominit();
            checkwrites = m.lptwrites().size();
            checkpulses = m.pulses();
            for (int i = 0; i < calls; i++) {
                lppulse();
                wait1s();
            }
        });
        const std::vector<vpc::LptWrite> &w = m.lptwrites();
        ASSERT_EQ(w.size(), checkwrites + 2 * calls);
        EXPECT_EQ(m.pulses() - checkpulses, calls);
        for (size_t i = checkwrites; i < w.size(); i += 2) {
            EXPECT_EQ(w[i].value, 0x01);
            EXPECT_EQ(w[i + 1].value, 0x00);
            EXPECT_GT(w[i + 1].at, w[i].at);
            EXPECT_LT(w[i + 1].at - w[i].at, 100 * 1000);  // a few microseconds
            if (i > checkwrites) {
                EXPECT_GT(w[i].at - w[i - 1].at, 900 * kMs);
            }
        }
    }
}

}  // namespace
