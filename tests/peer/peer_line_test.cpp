// The byte line between two ends: character times, queueing, delays,
// speed mismatch and the status lines.
#include <gtest/gtest.h>

#include "peer/line.h"
#include "tests/support/peer_clock.h"

namespace {

using namespace peertest;

// The delay shifts arrival but does not space the bytes: at 1200 bit/s a character takes about
// 8.33 ms, so "x" lands at 1 s + 8.33 ms + 50 ms and "y" 8.33 ms after it. The two directions
// carry separate delays, here 50 ms one way and 7 ms back.
TEST(PeerLine, ByteArrivesOneCharacterTimePlusDelayAfterItStarts)
{
    TestClock clock;
    peer::Wire w(clock);
    w.setdelay(50 * kMs, 7 * kMs);
    Terminal a(clock, w.a), b(clock, w.b);
    clock.runto(kSec);
    a.type("xy");
    EXPECT_TRUE(w.a.sending());
    // The line is free again when the last character has left, so the 50 ms of delay does not
    // count here.
    EXPECT_EQ(w.a.idleat(), kSec + 2 * peer::chartime(1200));
    clock.runfor(kSec);
    EXPECT_EQ(b.rx, "xy");
    ASSERT_EQ(b.times.size(), 2u);
    EXPECT_EQ(b.times[0], kSec + peer::chartime(1200) + 50 * kMs);
    EXPECT_EQ(b.times[1], kSec + 2 * peer::chartime(1200) + 50 * kMs);
    EXPECT_FALSE(w.a.sending());

    b.type("z");
    Nanos sent = clock.now();
    clock.runfor(kSec);
    ASSERT_EQ(a.times.size(), 1u);
    EXPECT_EQ(a.times[0], sent + peer::chartime(1200) + 7 * kMs);
}

TEST(PeerLine, CharacterTimeFollowsTheSpeed)
{
    // Ten bit times make a character, about 33.3 ms at 300 bit/s.
    EXPECT_EQ(peer::chartime(300), 10 * kSec / 300);
    EXPECT_EQ(peer::chartime(9600), 10 * kSec / 9600);
    // Speed 0 must still give a usable time, one second, as there is nothing to divide by.
    EXPECT_EQ(peer::chartime(0), kSec);
}

TEST(PeerLine, SpeedMismatchGarblesEveryByte)
{
    TestClock clock;
    peer::Wire w(clock);
    Terminal b(clock, w.b);
    w.a.setspeed(2400);
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (char c : all) w.a.send(static_cast<std::uint8_t>(c));
    // 256 characters at 2400 bit/s need about 1.07 s, so two seconds let all of them arrive.
    clock.runfor(2 * kSec);
    ASSERT_EQ(b.rx.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_NE(b.rx[i], all[i]) << i;
        EXPECT_EQ(static_cast<std::uint8_t>(b.rx[i]), peer::garble(static_cast<std::uint8_t>(all[i]), 2400, 1200));
    }
}

TEST(PeerLine, SpeedChangeAppliesToBytesSentAfterIt)
{
    TestClock clock;
    peer::Wire w(clock);
    Terminal b(clock, w.b);
    w.a.send('a');
    w.a.setspeed(9600);  // 'a' already left at 1200
    w.a.send('b');
    w.b.setspeed(9600);  // but arrives after the receiver changed
    // The sender's speed is fixed when a byte is sent, the receiver's when it arrives. That leaves
    // 'a' at 1200 against 9600 and garbled, and 'b' at 9600 on both sides and intact.
    clock.runfor(kSec);
    ASSERT_EQ(b.rx.size(), 2u);
    EXPECT_NE(b.rx[0], 'a');
    EXPECT_EQ(b.rx[1], 'b');
}

TEST(PeerLine, StatusLinesReachTheFarEndAtOnce)
{
    TestClock clock;
    peer::Wire w(clock);
    int moved = 0;
    w.b.onlines = [&] { ++moved; };
    w.a.setlines(peer::kCts | peer::kDsr);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(w.b.farlines(), peer::kCts | peer::kDsr);
    w.a.setlines(peer::kCts | peer::kDsr);
    EXPECT_EQ(moved, 1);  // no change, no call
    w.a.setlines(0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(&w.a.far(), &w.b);
}

}  // namespace
