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

// The parameter byte shows in the UART the BIOS programs: divisor for the
// speed, line control 0x03 for 8 data bits, no parity, 1 stop bit.
struct ParamCase {
    int16_t code;
    std::int32_t baud;  // 0x43 300, 0x83 1200, 0xA3 2400, 0xC3 4800, 0xE3 9600
};

const ParamCase paramcases[] = {
    {0, 300},  {1, 1200}, {2, 2400},  {3, 4800},      {4, 9600},
    {5, 1200}, {6, 1200}, {7, 1200},  {-1, 1200},     {-32768, 1200},
};

TEST(Bios, CominitParameterByte)
{
    for (int com = 0; com < 2; com++) {
        const std::uint16_t base = com == 0 ? 0x3F8 : 0x2F8;
        for (const ParamCase &c : paramcases) {
            SCOPED_TRACE("COM" + std::to_string(com + 1) + " hs " + std::to_string(c.code));
            vpc::Machine m;
            Script peer(m, com);
            peer.lines(kModemUp);
            UartRegs r{};
            int16_t hs = -99;
            vpc::Result res = m.exec([&] {
                cfg.cmport = static_cast<int16_t>(com);
                cfg.hs = c.code;
                cominit();
                r = uartregs(base);
                hs = cfg.hs;
            });
            EXPECT_EQ(res.out, "");
            EXPECT_EQ(hs, c.code);
            EXPECT_EQ(r.lcr, 0x03);
            EXPECT_EQ(r.divisor, 115200 / c.baud);
            EXPECT_EQ(peer.end.far().speed(), c.baud);
        }
    }
}

// The dialler following CONNECT 9600 with hs 1: setspd(4) gives 9600 and
// leaves hs; 14400 and 19200 fall back to 1200 in this build.
TEST(Bios, SetspdReinitialises)
{
    for (const ParamCase &c : paramcases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        vpc::Machine m;
        Script peer(m);
        peer.lines(kModemUp);
        UartRegs r{};
        int16_t hs = -99;
        m.exec([&] {
            cominit();
            setspd(c.code);
            r = uartregs(0x3F8);
            hs = cfg.hs;
        });
        EXPECT_EQ(hs, 1);
        EXPECT_EQ(r.lcr, 0x03);
        EXPECT_EQ(r.divisor, 115200 / c.baud);
        EXPECT_EQ(peer.end.far().speed(), c.baud);
    }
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
