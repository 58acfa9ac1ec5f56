// krondalb's BIOS serial driver on the virtual PC: the INT 14h parameter
// bytes, COM1/COM2 by number, and the DSR test of the initialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "config/config.h"
#include "serial/serial.h"
#include "tests/support/serial_script.h"

namespace {

using namespace serialtest;

// cmport is the BIOS port number: COM2 programs the UART at 0x2F8 and
// leaves COM1 alone.
TEST(SerialBios, SecondPortByNumber)
{
    vpc::Machine m;
    Script com2(m, 1);
    com2.lines(kModemUp);
    com2.end.setspeed(9600);
    UartRegs r{};
    vpc::Result res = m.exec([&] {
        cfg.cmport = 1;
        cfg.hs = 4;
        cominit();
        r = uartregs(0x2F8);
        modwrt("AT\r");
        wait1s();
    });
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(r.divisor, 12);
    EXPECT_EQ(com2.end.far().speed(), 9600);
    EXPECT_NE(m.line(0).far().speed(), 9600);
    EXPECT_EQ(com2.got, "AT\r");
    EXPECT_EQ(m.sent(0), "");
}

// The DSR test uses the status of the initialisation call itself: a modem
// that raises DSR a moment later still draws the warning, and cominit does
// not wait.
TEST(SerialBios, DsrTestedAtOnce)
{
    for (Nanos dsrat : {Nanos(0), 50 * kMs}) {
        SCOPED_TRACE(dsrat);
        vpc::Machine m;
        Script peer(m);
        peer.lines(dsrat ? std::uint8_t(peer::kCts) : kModemUp);
        Nanos elapsed = 0;
        vpc::Result res = m.exec([&] {
            if (dsrat) peer.linesat(m.now() + dsrat, kModemUp);
            Nanos t0 = m.now();
            cominit();
            elapsed = m.now() - t0;
        });
        EXPECT_EQ(res.out, dsrat ? "\nWarning!  modem does not show data set ready (DSR)." : "");
        EXPECT_LT(elapsed, 1 * kMs);
    }
}

// A COM2 the BIOS data area does not list is reported as krondal reports
// it, before anything is sent: the BIOS would answer every call for it
// as if a character were waiting.
TEST(SerialBios, MissingPortEndsTheProgram)
{
    vpc::Setup setup;
    setup.comfitted[1] = false;
    vpc::Machine m(setup);
    bool returned = false;
    vpc::Result res = m.exec([&] {
        cfg.cmport = 1;
        cfg.telnum[3] = 'M';
        cominit();
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(res.status, 2);
    EXPECT_FALSE(res.aborted);
    EXPECT_EQ(res.out, "\n Port COM2 not present in configuration.");
    EXPECT_EQ(m.sent(0), "");
}

// The line dropped at the end through the BIOS's extended port control:
// DTR off for about a second, then the modem control register as found.
// An IBM PC or AT BIOS has no such function: the register stays.
TEST(SerialBios, HangUpByDtrThroughTheBios)
{
    for (bool ext : {true, false}) {
        SCOPED_TRACE(ext);
        vpc::Setup setup;
        setup.int14ext = ext;
        vpc::Machine m(setup);
        Script peer(m);
        peer.lines(kModemUp);
        std::vector<std::pair<Nanos, std::uint8_t>> dtr;
        m.exec([&] {
            outportb(0x3F8 + 4, 0x08);  // as found: OUT2 alone
            cominit();
            modwrt("AT\r");  // the BIOS raises DTR and RTS to send
            Nanos t0 = m.now();
            m.at(t0 + 500 * kMs, [&] { dtr.push_back({m.now() - t0, peer.end.farlines()}); });
            comhup();
            dtr.push_back({m.now() - t0, peer.end.farlines()});
            comclose();
            dtr.push_back({m.now() - t0, peer.end.farlines()});
        });
        ASSERT_EQ(dtr.size(), 3u);
        EXPECT_EQ(dtr[0].second, ext ? 0x02 : 0x03);  // in the middle of the drop
        EXPECT_EQ(dtr[1].second, 0x03);
        EXPECT_GT(dtr[1].first, 17 * kTick);
        EXPECT_EQ(dtr[2].second, ext ? 0x08 : 0x03);
    }
}

// cominit of krondalb ends with the printer-port check too.
TEST(SerialBios, CominitChecksThePrinterPort)
{
    vpc::Setup setup;
    setup.lpt = vpc::Setup::LptAbsent;
    vpc::Machine m(setup);
    Script peer(m);
    peer.lines(kModemUp);
    int16_t lpt1 = -1;
    vpc::Result res = m.exec([&] {
        cfg.lpt1 = 1;
        cominit();
        lpt1 = cfg.lpt1;
    });
    EXPECT_EQ(lpt1, 0);
    EXPECT_EQ(res.out, "\n printer-port not installed in system.\n pulsing selection disabled.");
}

}  // namespace
