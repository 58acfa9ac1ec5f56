// Hang-up against scripted modems on COM1: the "%" to the service, the
// escape with its spacing, the hang-up and reset commands, the manual
// case, and a modem that answers nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "modem/modem.h"
#include "tests/support/modem_script.h"
#include "serial/serial.h"

namespace {

using namespace modemtest;

struct Outcome {
    vpc::Result r;
    Nanos took = 0;
};

Outcome hang(vpc::Machine &m, char mode, int16_t debug)
{
    Outcome o;
    o.r = m.exec([&] {
        cfg.telnum[3] = mode;
        cominit();
        cfg.debug = debug;
        Nanos t0 = m.now();
        hangup();
        o.took = m.now() - t0;
    });
    return o;
}

// A modem in data mode: the escape after its guard time gives OK, the
// commands after it are echoed and answered.
std::vector<Say> online(const std::string &cmd)
{
    if (cmd.ends_with("+++")) return {{1100 * kMs, "\r\nOK\r\n"}};
    return {{20 * kMs, cmd + "\r\r\nOK\r\n"}};
}

TEST(Hangup, ManualCallOnlyTellsTheServiceToStop)
{
    for (char mode : {'m', 'M'}) {
        for (int16_t debug : {0, 1}) {
            SCOPED_TRACE(std::string(1, mode) + " debug " + std::to_string(debug));
            vpc::Machine m;
            Responder modem(m, online);
            Outcome o = hang(m, mode, debug);
            EXPECT_EQ(m.sent(0), "%");
            EXPECT_EQ(o.r.out, debug ? "\n Start hangup, send %" : "");
            // Four waits of 17 to 18 ticks.
            EXPECT_GT(o.took, 4 * 17 * kTick);
            EXPECT_LT(o.took, 4 * 18 * kTick + 10 * kMs);
        }
    }
}

TEST(Hangup, EscapeThenHangUpAndReset)
{
    for (int16_t debug : {0, 1}) {
        SCOPED_TRACE(debug);
        vpc::Machine m;
        Responder modem(m, online);
        Outcome o = hang(m, 'T', debug);
        EXPECT_EQ(m.sent(0), "%+++ATH0\rATZ\r");
        EXPECT_EQ(o.r.out, debug ? "\n Start hangup, send %\n Send +++ to Modem.\n Send ATH0 to Modem."
                                   "\n send ATZ to Modem.\n Hangup Completed."
                                 : "");
        ASSERT_EQ(modem.heard.size(), 3u);
        EXPECT_EQ(modem.texts(), "%+++|ATH0|ATZ|");
        // From the "%" to the third "+": four waits, then one between each two "+".
        Nanos escape = modem.heard[0].end - modem.heard[0].start;
        EXPECT_GT(escape, 6 * 17 * kTick - 20 * kMs);
        EXPECT_LT(escape, 6 * 18 * kTick + 20 * kMs);
        // Every reply was read as it came: no read waited out its time-out.
        EXPECT_LT(o.took, 8 * 18 * kTick + 1100 * kMs + 600 * kMs);
    }
}

TEST(Hangup, PlusSignsComeOneWaitApart)
{
    vpc::Machine m;
    std::vector<Nanos> at;
    peer::End &end = m.line(0);
    end.setlines(peer::kCts | peer::kDsr);
    end.onbyte = [&](std::uint8_t b) {
        if (b == '+') at.push_back(m.now());
    };
    hang(m, 'T', 0);
    ASSERT_EQ(at.size(), 3u);
    for (int i = 1; i < 3; i++) {
        EXPECT_GT(at[i] - at[i - 1], 17 * kTick - 10 * kMs);
        // Within the modem's default guard time of one second.
        EXPECT_LT(at[i] - at[i - 1], 1 * kSec);
    }
}

// A call broken off leaves the service sending, untold: what the read
// after the escape meets first may be a "+" of its lines. The hang-up
// command still waits out the quiet time from the third "+", more than
// the modem's guard time, also when the DOS clock passes midnight
// meanwhile (the tick count starts again at 0 there).
TEST(Hangup, QuietAfterTheEscapeHoldsAcrossMidnight)
{
    auto early = [](const std::string &cmd) {
        if (cmd.ends_with("+++")) return std::vector<Say>{{20 * kMs, "+"}};
        return online(cmd);
    };
    auto brokenoff = [](vpc::Machine &m) {
        m.exec([] {
            cfg.telnum[3] = 'T';
            cominit();
            modemhup();
        });
    };
    // When the third "+" arrives on a clock far from midnight.
    Nanos third;
    {
        vpc::Machine m;
        Responder modem(m, early);
        brokenoff(m);
        ASSERT_EQ(modem.texts(), "+++|ATH0|ATZ|");
        EXPECT_GT(modem.heard[1].start - modem.heard[0].end, 28 * kTick);
        third = modem.heard[0].end;
    }
    for (double after : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(after);
        vpc::Setup s;
        // The DOS clock (at 10:00 true local time) reaches midnight this
        // long after the third "+".
        s.clockoffset = 14 * 3600.0 - double(third) * 1e-9 - after;
        vpc::Machine m(s);
        Responder modem(m, early);
        brokenoff(m);
        ASSERT_EQ(modem.texts(), "+++|ATH0|ATZ|");
        EXPECT_GT(modem.heard[1].start - modem.heard[0].end, 28 * kTick);
    }
}

TEST(Hangup, SilentModemCostsEveryTimeOut)
{
    vpc::Machine m;
    Responder modem(m, nothing());
    Outcome o = hang(m, 'T', 1);
    EXPECT_EQ(m.sent(0), "%+++ATH0\rATZ\r");
    const std::string timeout = "\n timeout in rdbuf, 0 chars rec'd.,\n ";
    EXPECT_EQ(o.r.out, "\n Start hangup, send %\n Send +++ to Modem." + timeout + "\n Send ATH0 to Modem." +
                           timeout + "\n send ATZ to Modem." + timeout + "\n Hangup Completed.");
    // Eight waits of 17 to 18 ticks and three reads of 80 tick changes.
    EXPECT_GT(o.took, (8 * 17 + 3 * 79) * kTick);
    EXPECT_LT(o.took, (8 * 18 + 3 * 80) * kTick + 200 * kMs);
}

}  // namespace
