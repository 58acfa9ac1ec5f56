// krondalb's BIOS serial driver on the virtual PC: the INT 14h parameter
// bytes, COM1/COM2 by number, and the DSR test of the initialisation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "serial/serial.h"
#include "serial_script.h"

namespace {

using namespace serialtest;

// cmport is the BIOS port number: COM2 programs the UART at 0x2F8 and
// leaves COM1 alone.
TEST(Bios, SecondPortByNumber)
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
TEST(Bios, DsrTestedAtOnce)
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

// No port test in this build: a COM2 the machine lacks draws no message
// and the program goes on.
TEST(Bios, MissingPortNotDetected)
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
    EXPECT_TRUE(returned);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
}

// cominit of krondalb ends with the printer-port check too.
TEST(Bios, CominitChecksThePrinterPort)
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
