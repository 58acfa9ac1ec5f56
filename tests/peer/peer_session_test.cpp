// dorpsim's call of the stand-ins on a line whose program end has a speed
// of its own (a pseudo-terminal, the simulated device) or none (a TCP
// connection, as an emulator's serial port over TCP is): with speed
// following, the modem's CONNECT goes out at the old speed, and reaches a
// program that is still there whole, as on the virtual PC; what follows
// comes at the new speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/peer_clock.h"
#include "tools/dorpsim_call.h"

namespace {

using peertest::kSec;
using peertest::TestClock;

struct Case {
    const char *connect;
    std::int32_t port;  // the program end's speed; 0: none of its own
    const char *result;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.connect << " at " << c.port; }

class PeerSession : public ::testing::TestWithParam<Case> {};

TEST_P(PeerSession, ConnectReachesTheProgramAtTheOldSpeed)
{
    const Case &c = GetParam();
    dorp::CallSetup setup;
    std::vector<std::string> other;
    ASSERT_EQ(dorp::parse({"--modem", c.connect, "--modem-follows-speed", "--dial-time", "1"}, {}, setup, other), "");
    TestClock clock;
    std::string got;
    dorp::Session call(setup, clock, 0, [&got](std::uint8_t b) { got += static_cast<char>(b); }, 1);
    call.follow(c.port);
    auto send = [&](const std::string &text) {
        call.fromprogram(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
        clock.runfor(2 * kSec);
    };
    send("ATZ\r");
    send("ATDT5551234\r");
    std::size_t at = got.find(c.result);
    EXPECT_NE(at, std::string::npos) << got;
    // Then the service, at the new speed: whole on a socket, which has none.
    clock.runfor(3 * kSec);
    if (c.port == 0) {
        EXPECT_NE(got.find("VELM DORP time service", at), std::string::npos) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, PeerSession,
                         ::testing::Values(Case{"connect:2400", 0, "\r\nCONNECT 2400\r\n"},
                                           Case{"connect:300", 0, "\r\nCONNECT 300\r\n"},
                                           Case{"connect:2400", 1200, "\r\nCONNECT 2400\r\n"}),
                         [](const auto &i) {
                             return std::string(i.param.connect + 8) + (i.param.port ? "OnAPortOfItsOwnSpeed" : "OnASocket");
                         });

}  // namespace
