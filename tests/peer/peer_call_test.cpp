// The modem and the service together, as a call: dialled from a terminal
// that echoes each marker, with delays on the telephone line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "peer/modem.h"
#include "peer/service.h"
#include "tests/support/peer_clock.h"

namespace {

using namespace peertest;
using peer::Modem;
using peer::ModemSetup;
using peer::Outcome;
using peer::Service;
using peer::ServiceSetup;

struct Call {
    Call(std::int32_t dtespeed, std::int32_t linespeed, Nanos delay, bool follow = false)
    {
        pc.a.setspeed(dtespeed);
        tel.setdelay(delay, delay);
        ModemSetup m;
        m.outcomes = {Outcome{Outcome::Connect, linespeed}};
        m.followspeed = follow;
        modem = std::make_unique<Modem>(clock, pc.b, tel.a, m);
        ServiceSetup s;
        s.utc0 = 881600400.0;
        service = std::make_unique<Service>(clock, tel.b, s);
    }
    void dial()
    {
        term.type("ATZ\r");
        clock.runfor(2 * kSec);
        term.type("ATDT9,5551234\r");
        clock.runfor(9 * kSec);
    }

    TestClock clock;
    peer::Wire pc{clock};   // a: the PC, b: the modem
    peer::Wire tel{clock};  // a: the modem, b: the service
    Terminal term{clock, pc.a};
    std::unique_ptr<Modem> modem;
    std::unique_ptr<Service> service;
};

struct PathCase {
    std::int32_t dte, line;
    Nanos delay;
};

void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << "PC " << c.dte << ", line " << c.line << " bit/s, " << c.delay / kMs << " ms";
}

class PeerCallPath : public ::testing::TestWithParam<PathCase> {};

// Once calibrated, each marker completes at the PC at the second its line
// names. A PC port slower than the line does not hold the marker back: the
// line's text goes out early enough.
TEST_P(PeerCallPath, MarkerCompletesAtThePcOnTheSecond)
{
    const PathCase c = GetParam();
    Call call(c.dte, c.line, c.delay);
    call.dial();
    ASSERT_TRUE(call.modem->online());
    ASSERT_TRUE(call.service->insession());
    call.term.echoing = true;
    call.clock.runfor(40 * kSec);
    const auto &marks = call.service->marks();
    ASSERT_GE(marks.size(), 12u);
    ASSERT_GE(call.term.markers.size(), marks.size());
    int calibrated = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        Nanos arrived = call.term.markers[i];
        if (marks[i].marker == '*') {
            EXPECT_EQ(arrived, marks[i].due - 45 * kMs + c.delay + peer::chartime(c.dte)) << i;
        } else {
            ++calibrated;
            EXPECT_NEAR(static_cast<double>(arrived - marks[i].due), 0.0, 2.0) << i;
        }
    }
    EXPECT_GE(calibrated, static_cast<int>(marks.size()) - 6);
}

INSTANTIATE_TEST_SUITE_P(Call, PeerCallPath,
                         ::testing::Values(PathCase{300, 300, 0}, PathCase{300, 300, 50 * kMs},
                                           PathCase{300, 300, 200 * kMs}, PathCase{1200, 1200, 0},
                                           PathCase{1200, 1200, 50 * kMs}, PathCase{1200, 1200, 200 * kMs},
                                           PathCase{9600, 9600, 0}, PathCase{9600, 9600, 50 * kMs},
                                           PathCase{9600, 9600, 200 * kMs}, PathCase{1200, 9600, 50 * kMs},
                                           PathCase{1200, 14400, 200 * kMs}, PathCase{9600, 1200, 50 * kMs}));

TEST(PeerCall, ConnectStartsTheGreetingAtTheLineSpeed)
{
    Call call(1200, 14400, 0, true);
    call.dial();
    EXPECT_EQ(call.tel.b.speed(), 14400);
    call.pc.a.setspeed(14400);  // as the program does when it follows the speed
    call.term.take();
    call.clock.runfor(3 * kSec);
    EXPECT_NE(call.term.rx.find("<OTM>"), std::string::npos);
    EXPECT_NE(call.term.rx.find(" UTC(VELM) "), std::string::npos);
}

// The program's hang-up: "%", four seconds, "+" "+" "+" about a second
// apart, then ATH0 and ATZ.
TEST(PeerCall, HangUpAsTheProgramDoesIt)
{
    Call call(1200, 1200, 50 * kMs);
    call.dial();
    call.clock.runfor(10 * kSec);
    call.term.take();
    call.term.type("%");
    call.clock.runfor(4 * kSec);
    EXPECT_FALSE(call.service->insession());
    EXPECT_FALSE(call.modem->online());
    std::string got = call.term.take();
    EXPECT_TRUE(got.ends_with("\r\nNO CARRIER\r\n")) << got;
    for (int i = 0; i < 3; ++i) {
        call.term.type("+");
        call.clock.runfor(950 * kMs);
    }
    call.clock.runfor(kSec);
    EXPECT_EQ(call.term.take(), "+++");  // command mode: echoed
    call.term.type("ATH0\r");
    call.clock.runfor(kSec);
    EXPECT_EQ(call.term.take(), "ATH0\r\r\nOK\r\n");
    call.term.type("ATZ\r");
    call.clock.runfor(kSec);
    EXPECT_EQ(call.term.take(), "ATZ\r\r\nOK\r\n");
    EXPECT_EQ(call.service->heard(), "%");
}

// A service that is still sending when the escape comes: the "+"s reach it
// as data, the modem returns to command mode, ATH0 ends the session.
TEST(PeerCall, EscapeAndHangUpWhileTheServiceSends)
{
    Call call(1200, 1200, 0);
    call.dial();
    call.clock.runfor(3 * kSec);
    call.term.type("+");
    call.clock.runfor(950 * kMs);
    call.term.type("+");
    call.clock.runfor(950 * kMs);
    call.term.type("+");
    call.clock.runfor(1100 * kMs);
    EXPECT_TRUE(call.service->insession());
    EXPECT_TRUE(call.term.rx.ends_with("\r\nOK\r\n")) << call.term.rx;
    call.term.take();
    call.term.type("ATH0\r");
    call.clock.runfor(kSec);
    EXPECT_EQ(call.term.take(), "ATH0\r\r\nOK\r\n");
    EXPECT_FALSE(call.service->insession());
    EXPECT_EQ(call.service->heard(), "+++");
}

TEST(PeerCall, SessionEndGivesNoCarrier)
{
    Call call(1200, 1200, 0);
    call.dial();
    call.term.take();
    call.clock.runfor(80 * kSec);
    EXPECT_FALSE(call.service->insession());
    EXPECT_FALSE(call.modem->online());
    EXPECT_TRUE(call.term.rx.ends_with("\r\nNO CARRIER\r\n"));
    EXPECT_EQ(call.pc.a.farlines() & peer::kDcd, 0);
}

}  // namespace
