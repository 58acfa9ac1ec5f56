// The virtual PC's serial ports: the 8250 register model wired to the
// line, the BIOS data area, and the INT 14h services on the same model.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "peer/line.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

constexpr uint16_t kCom1 = 0x3F8;
enum { RBR = 0, IER = 1, LCR = 3, MCR = 4, LSR = 5, MSR = 6 };

void setdivisor(uint16_t d)
{
    outportb(kCom1 + LCR, 0x83);
    outportb(kCom1 + RBR, static_cast<uint8_t>(d & 0xFF));
    outportb(kCom1 + IER, static_cast<uint8_t>(d >> 8));
    outportb(kCom1 + LCR, 0x03);
}

// The far end of COM1, keeping every byte with its arrival time.
struct Far {
    peer::End &end;
    std::string got;
    std::vector<Nanos> at;
    Far(vpc::Machine &m, std::int32_t baud) : end(m.line(0))
    {
        end.setspeed(baud);
        end.onbyte = [this, &m](std::uint8_t b) {
            got += static_cast<char>(b);
            at.push_back(m.now());
        };
    }
};

TEST(VpcUart, DivisorSetsTheSpeedAndReadsBack)
{
    const uint16_t divisors[] = {384, 96, 48, 24, 12, 8, 6, 1, 0x1234};
    vpc::Machine m;
    m.exec([&] {
        for (uint16_t d : divisors) {
            setdivisor(d);
            EXPECT_EQ(m.line(0).far().speed(), 115200 / d) << d;
            outportb(kCom1 + LCR, 0x83);
            EXPECT_EQ(inportb(kCom1 + RBR) | inportb(kCom1 + IER) << 8, d);
            outportb(kCom1 + LCR, 0x03);
        }
        outportb(kCom1 + IER, 0x0F);  // with the latch closed +1 is the interrupt enable
        EXPECT_EQ(inportb(kCom1 + IER), 0x0F);
        outportb(kCom1 + LCR, 0x83);
        EXPECT_EQ(inportb(kCom1 + IER), 0x12);
    });
}

TEST(VpcUart, BytesGoOutOneCharacterTimeApartAndAWriteWhileFullIsLost)
{
    vpc::Machine m;
    Far far(m, 1200);
    const Nanos chr = peer::chartime(1200);  // 10 bit times
    m.exec([&] {
        setdivisor(96);
        Nanos t0 = m.now();
        EXPECT_EQ(inportb(kCom1 + LSR), 0x60);  // idle: THRE and TEMT
        outportb(kCom1 + RBR, 'A');             // into the shift register at once
        EXPECT_EQ(inportb(kCom1 + LSR), 0x20);  // holding register free, shifting
        outportb(kCom1 + RBR, 'B');             // waits in the holding register
        EXPECT_EQ(inportb(kCom1 + LSR), 0x00);
        outportb(kCom1 + RBR, 'C');             // lost
        while (!(inportb(kCom1 + LSR) & 0x40)) {
        }
        EXPECT_NEAR(double(m.now() - t0), 2.0 * chr, 5000);
        outportb(kCom1 + RBR, 'D');
        m.idle(chr);
    });
    EXPECT_EQ(far.got, "ABD");
    EXPECT_EQ(m.sent(0), "ABD");
    ASSERT_EQ(far.at.size(), 3u);
    EXPECT_EQ(far.at[1] - far.at[0], chr);
}

// A program that ends right after its last writes: the UART still sends the
// byte in its shift register and the one in its holding register, and both
// reach the far end, however the program ends.
TEST(VpcUart, TransmittersDrainAfterTheProgramEnds)
{
    const Nanos chr = peer::chartime(1200);
    const std::vector<std::function<void()>> ends = {[] {}, [] { pcexit(1); }, [] { pcabort(); }};
    for (std::size_t e = 0; e < ends.size(); ++e) {
        SCOPED_TRACE(e);
        vpc::Machine m;
        Far far(m, 1200);
        m.setlinedelay(0, 3 * kMs, 0);
        Nanos t0 = 0;
        m.exec([&] {
            setdivisor(96);
            t0 = m.now();
            outportb(kCom1 + RBR, 'Z');
            outportb(kCom1 + RBR, '\r');
            ends[e]();
        });
        EXPECT_EQ(m.sent(0), "Z\r");
        EXPECT_EQ(far.got, "Z\r");
        // No longer than the two characters and the line take.
        EXPECT_LE(m.now() - t0, 2 * chr + 3 * kMs + 10000);
    }
    // Nothing written, or nothing that can leave: no time passes.
    vpc::Machine m;
    Far far(m, 1200);
    Nanos end = 0;
    m.exec([&] {
        setdivisor(0);
        outportb(kCom1 + RBR, 'x');
        end = m.now();
    });
    EXPECT_EQ(m.now(), end);
    EXPECT_EQ(m.sent(0), "");
}

TEST(VpcUart, LineDelayAndDisabledTransmitter)
{
    vpc::Machine m;
    Far far(m, 2400);
    m.setlinedelay(0, 3 * kMs, 0);
    m.exec([&] {
        setdivisor(0);  // no baud clock: nothing leaves
        outportb(kCom1 + RBR, 'x');
        m.idle(100 * kMs);
        EXPECT_TRUE(far.got.empty());
        EXPECT_EQ(inportb(kCom1 + LSR) & 0x20, 0);
        Nanos t0 = m.now();
        setdivisor(48);  // the held byte goes as soon as the clock runs
        m.idle(20 * kMs);
        ASSERT_EQ(far.at.size(), 1u);
        EXPECT_NEAR(double(far.at[0] - t0), double(peer::chartime(2400) + 3 * kMs), 5000);
    });
    EXPECT_EQ(far.got, "x");
}

TEST(VpcUart, OverrunKeepsTheLastByteAndSetsOeUntilRead)
{
    vpc::Machine m;
    Far far(m, 9600);
    m.exec([&] {
        setdivisor(12);
        for (char c : std::string("123")) far.end.send(static_cast<uint8_t>(c));
        m.idle(10 * peer::chartime(9600));
        EXPECT_EQ(inportb(kCom1 + LSR), 0x63);  // DR, OE, THRE, TEMT
        EXPECT_EQ(inportb(kCom1 + LSR), 0x61);  // reading cleared OE
        EXPECT_EQ(inportb(kCom1 + RBR), '3');
        EXPECT_EQ(inportb(kCom1 + LSR), 0x60);
        far.end.send('4');
        m.idle(2 * peer::chartime(9600));
        EXPECT_EQ(inportb(kCom1 + LSR), 0x61);  // taken in time: no overrun
        EXPECT_EQ(inportb(kCom1 + RBR), '4');
    });
    EXPECT_EQ(m.overruns(0), 2);
}

TEST(VpcUart, SpeedMismatchGarblesBothWays)
{
    vpc::Machine m;
    Far far(m, 2400);
    m.exec([&] {
        setdivisor(96);  // 1200
        outportb(kCom1 + RBR, 'K');
        far.end.send('Q');
        m.idle(20 * kMs);
        EXPECT_NE(inportb(kCom1 + RBR), 'Q');
    });
    ASSERT_EQ(far.got.size(), 1u);
    EXPECT_NE(far.got[0], 'K');
    EXPECT_EQ(m.sent(0), "K");  // what the UART put on the line
}

TEST(VpcUart, ModemStatusFollowsThePeerAndItsChangeBitsClearOnRead)
{
    vpc::Machine m;
    peer::End &far = m.line(0);
    m.exec([&] {
        EXPECT_EQ(inportb(kCom1 + MSR), 0x00);
        far.setlines(peer::kCts | peer::kDsr);
        EXPECT_EQ(inportb(kCom1 + MSR), 0x33);
        EXPECT_EQ(inportb(kCom1 + MSR), 0x30);
        far.setlines(peer::kCts | peer::kDcd | peer::kRi);
        EXPECT_EQ(inportb(kCom1 + MSR), 0xDA);  // DSR dropped, DCD raised; ring rising: no TERI
        far.setlines(peer::kCts | peer::kDcd);
        EXPECT_EQ(inportb(kCom1 + MSR), 0x94);  // trailing edge of ring
        EXPECT_EQ(inportb(kCom1 + MSR), 0x90);
        // The UART's own lines reach the peer.
        outportb(kCom1 + MCR, 0x0B);
        EXPECT_EQ(far.farlines(), vpc::kDtr | vpc::kRts | vpc::kOut2);
        EXPECT_EQ(inportb(kCom1 + MCR), 0x0B);
        outportb(kCom1 + MCR, 0x01);
        EXPECT_EQ(far.farlines(), vpc::kDtr);
    });
}

TEST(VpcUart, BiosDataAreaAndPortsWithoutADevice)
{
    // POST lists the UARTs it finds in order from the first word, with no
    // holes; an IBM POST looks only at 0x3F8 and 0x2F8. The other UARTs
    // still answer at their addresses.
    struct Case {
        bool fitted[4];
        bool postfour;
        vpc::Setup::Lpt lpt;
        uint16_t words[5];
    };
    const Case cases[] = {
        {{true, true, false, false}, false, vpc::Setup::LptPresent, {0x3F8, 0x2F8, 0, 0, 0x378}},
        {{true, true, true, true}, false, vpc::Setup::LptDead, {0x3F8, 0x2F8, 0, 0, 0x378}},
        {{true, true, true, true}, true, vpc::Setup::LptPresent, {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x378}},
        {{false, true, false, false}, false, vpc::Setup::LptPresent, {0x2F8, 0, 0, 0, 0x378}},
        {{false, true, false, true}, false, vpc::Setup::LptAbsent, {0x2F8, 0, 0, 0, 0}},
        {{false, true, false, true}, true, vpc::Setup::LptAbsent, {0x2F8, 0x2E8, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        vpc::Setup s;
        for (int i = 0; i < 4; ++i) s.comfitted[i] = c.fitted[i];
        s.postfour = c.postfour;
        s.lpt = c.lpt;
        vpc::Machine m(s);
        m.exec([&] {
            for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(peekw(0x40, 2 * i), c.words[i]) << i;
            EXPECT_EQ(peekw(0x40, 0x0A), 0);
            const uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
            for (int i = 0; i < 4; ++i) {
                outportb(bases[i] + LCR, 0x03);
                // An absent UART floats the bus; a fitted one reads its registers.
                EXPECT_EQ(inportb(bases[i] + LCR), c.fitted[i] ? 0x03 : 0xFF) << i;
                EXPECT_EQ(inportb(bases[i] + LSR), c.fitted[i] ? 0x60 : 0xFF) << i;
            }
        });
    }
}

TEST(VpcUartInt14, ParameterBytesSetSpeedAndFraming)
{
    struct Case {
        uint8_t param;
        std::int32_t baud;
    };
    const Case cases[] = {{0x03, 110}, {0x23, 150}, {0x43, 300}, {0x63, 600},
                          {0x83, 1200}, {0xA3, 2400}, {0xC3, 4800}, {0xE3, 9600}};
    vpc::Machine m;
    m.exec([&] {
        for (const Case &c : cases) {
            uint16_t ax = int14init(0, c.param);
            EXPECT_EQ(ax >> 8, 0x60) << int(c.param);  // line status: transmitter idle
            EXPECT_EQ(m.line(0).far().speed(), c.baud) << int(c.param);
            EXPECT_EQ(inportb(kCom1 + LCR), 0x03);  // 8N1, latch closed
            EXPECT_EQ(inportb(kCom1 + IER), 0x00);
        }
        int14init(0, 0x1F);  // the framing bits go to the line control register
        EXPECT_EQ(inportb(kCom1 + LCR), 0x1F);
    });
}

TEST(VpcUartInt14, SendReceiveAndStatusOnTheUart)
{
    vpc::Machine m;
    Far far(m, 9600);
    m.exec([&] {
        int14init(0, 0xE3);
        far.end.setlines(peer::kCts | peer::kDsr | peer::kDcd);
        EXPECT_EQ(int14stat(0), 0x60BB);  // AH line status, AL modem status with change bits
        EXPECT_EQ(int14stat(0), 0x60B0);  // which reading cleared
        EXPECT_EQ(int14send(0, 'H'), 0x6048);
        EXPECT_EQ(int14send(0, 'I'), 0x2049);
        EXPECT_EQ(inportb(kCom1 + MCR), 0x03);  // the BIOS raised DTR and RTS to send
        // Receive waits for a byte and gives it in AL.
        m.at(m.now() + 100 * kMs, [&] { far.end.send('z'); });
        Nanos t0 = m.now();
        uint16_t ax = int14recv(0);
        EXPECT_EQ(ax & 0xFF, 'z');
        EXPECT_EQ(ax & 0x8000, 0);
        EXPECT_NEAR(double(m.now() - t0), double(100 * kMs + peer::chartime(9600)), 10000);
        // Nothing comes: time-out after the BIOS's wait.
        t0 = m.now();
        EXPECT_EQ(int14recv(0) & 0x8000, 0x8000);
        EXPECT_NEAR(double(m.now() - t0), double(m.setup().int14timeout), 10000);
        // For a port whose BIOS data area word is 0 the IBM BIOS does
        // nothing and returns at once with AX as it was: status 03h reads
        // as a character ready (AH 03h) on no modem lines, receive as NUL
        // without a time-out.
        t0 = m.now();
        EXPECT_EQ(int14stat(2), 0x0300);
        EXPECT_EQ(int14init(3, 0x83), 0x0083);
        EXPECT_EQ(int14send(2, 'x'), 0x0100 | 'x');
        EXPECT_EQ(int14recv(2), 0x0200);
        EXPECT_LT(m.now() - t0, kMs);
    });
    EXPECT_EQ(far.got, "HI");
}

// Initialisation leaves the modem control lines alone; sending writes DTR
// and RTS, receiving DTR alone, whatever the register held.
TEST(VpcUartInt14, ModemControlAsTheBiosWritesIt)
{
    vpc::Machine m;
    Far far(m, 1200);
    far.end.setlines(peer::kCts | peer::kDsr);
    m.exec([&] {
        int14init(0, 0x83);
        EXPECT_EQ(inportb(kCom1 + MCR), 0x00);  // as at power-on: DTR off
        outportb(kCom1 + MCR, 0x0B);            // DTR, RTS, OUT2
        int14init(0, 0x83);
        EXPECT_EQ(inportb(kCom1 + MCR), 0x0B);
        int14send(0, 'a');
        EXPECT_EQ(inportb(kCom1 + MCR), 0x03);
        EXPECT_EQ(far.end.farlines(), vpc::kDtr | vpc::kRts);
        far.end.send('b');
        int14recv(0);
        EXPECT_EQ(inportb(kCom1 + MCR), 0x01);
        EXPECT_EQ(far.end.farlines(), vpc::kDtr);  // RTS dropped while receiving
    });
}

// Sending waits for DSR and CTS, receiving for DSR, each up to the BIOS's
// time-out; then AH has bit 7 set, nothing is sent and nothing is taken.
TEST(VpcUartInt14, WaitsForTheModemLinesWithATimeOut)
{
    struct Case {
        const char *name;
        std::uint8_t lines;  // the modem's lines from the start
        Nanos raise;         // DSR and CTS come on this long into the wait; -1 never
        bool sends, takes;
    };
    const Case cases[] = {
        {"DSR and CTS", peer::kCts | peer::kDsr, -1, true, true},
        {"DSR alone", peer::kDsr, -1, false, true},
        {"CTS alone", peer::kCts, -1, false, false},
        {"none", 0, -1, false, false},
        {"none, then both within the wait", 0, 300 * kMs, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpc::Machine m;
        Far far(m, 1200);
        far.end.setlines(c.lines);
        const Nanos limit = m.setup().int14timeout;
        m.exec([&] {
            int14init(0, 0x83);
            auto raise = [&] {
                if (c.raise >= 0) m.at(m.now() + c.raise, [&] { far.end.setlines(peer::kCts | peer::kDsr); });
            };
            raise();
            Nanos t0 = m.now();
            uint16_t ax = int14send(0, 'S');
            Nanos took = m.now() - t0;
            EXPECT_EQ(ax & 0xFF, 'S');
            EXPECT_EQ((ax & 0x8000) == 0, c.sends);
            if (c.raise >= 0) {
                EXPECT_NEAR(double(took), double(c.raise), 100000);
            } else if (!c.sends) {
                EXPECT_NEAR(double(took), double(limit), 100000);
            }
            m.idle(20 * kMs);
            EXPECT_EQ(far.got, c.sends ? "S" : "");

            far.end.setlines(c.lines);
            far.end.send('R');
            m.idle(20 * kMs);
            raise();
            t0 = m.now();
            ax = int14recv(0);
            took = m.now() - t0;
            EXPECT_EQ((ax & 0x8000) == 0, c.takes);
            EXPECT_EQ(ax & 0xFF, c.takes ? 'R' : 0);
            if (!c.takes) {
                EXPECT_NEAR(double(took), double(limit), 100000);
                EXPECT_EQ(inportb(kCom1 + LSR) & 0x01, 0x01);  // the byte waits in the UART
            }
        });
    }
}

TEST(VpcUartInt14, SendTimesOutWhenTheTransmitterNeverFrees)
{
    vpc::Machine m;
    m.line(0).setlines(peer::kCts | peer::kDsr);
    m.exec([&] {
        int14init(0, 0x83);
        setdivisor(0);  // stop the baud clock with a byte in the holding register
        int14send(0, 'a');
        int14send(0, 'b');
        Nanos t0 = m.now();
        uint16_t ax = int14send(0, 'c');
        EXPECT_EQ(ax & 0x8000, 0x8000);
        EXPECT_EQ(ax & 0xFF, 'c');
        EXPECT_GE(m.now() - t0, m.setup().int14timeout);
    });
    EXPECT_EQ(m.sent(0), "");
}

}  // namespace
