// krondal's UART driver on the virtual PC: port selection, register
// programming, the speed table and the wait before the DSR test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "serial/serial.h"
#include "tests/support/serial_script.h"

namespace {

using namespace serialtest;

// The registers beyond the divisor: interrupts off, DTR and RTS on, OUT2
// off; setspd touches neither interrupt enable nor modem control.
TEST(SerialUart, ControlRegisters)
{
    vpc::Machine m;
    Script peer(m);
    peer.lines(kModemUp);
    UartRegs init{}, later{};
    std::uint16_t portadr = 0;
    m.exec([&] {
        outportb(0x3F8 + 1, 0x0F);  // left on by whatever ran before
        cominit();
        init = uartregs(0x3F8);
        portadr = cfg.portadr;
        outportb(0x3F8 + 4, 0x0B);  // OUT2 on as well
        setspd(4);
        later = uartregs(0x3F8);
    });
    EXPECT_EQ(portadr, 0x3F8);
    EXPECT_EQ(init.ier, 0x00);
    EXPECT_EQ(init.mcr, 0x03);
    EXPECT_EQ(later.ier, 0x00);
    EXPECT_EQ(later.mcr, 0x0B);
    EXPECT_EQ(later.divisor, 12);
}

// A port the BIOS data area does not list: message, status 2, nothing after.
// POST lists the UARTs it finds in order, so a card at 0x2F8 alone is COM1.
struct AbsentCase {
    int16_t cmport;
    bool fitted[4];
    bool postfour;
    const char *out;
};

const AbsentCase absentcases[] = {
    {0, {false, false, false, false}, false, "\n Port COM1 not present in configuration."},
    {1, {false, true, false, false}, false, "\n Port COM2 not present in configuration."},
    {2, {true, true, true, true}, false, "\n Port COM3 not present in configuration."},
    {3, {true, false, true, true}, true, "\n Port COM4 not present in configuration."},
};
TEST(SerialUart, AbsentPortEndsTheProgram)
{
    for (const AbsentCase &c : absentcases) {
        SCOPED_TRACE(c.out);
        vpc::Setup setup;
        std::memcpy(setup.comfitted, c.fitted, sizeof setup.comfitted);
        setup.postfour = c.postfour;
        vpc::Machine m(setup);
        bool returned = false;
        vpc::Result res = m.exec([&] {
            cfg.cmport = c.cmport;
            cfg.lpt1 = 1;
            cominit();
            returned = true;
        });
        EXPECT_FALSE(returned);
        EXPECT_FALSE(res.aborted);
        EXPECT_EQ(res.status, 2);
        EXPECT_EQ(res.out, c.out);  // and no printer-port check
        EXPECT_TRUE(m.lptwrites().empty());
    }
}

// Each port is found through its BIOS word, which holds the address POST
// found for it: with four fitted and a POST that looks at all four, the
// standard ones; with COM2's card alone, COM1 is at 0x2F8.
TEST(SerialUart, PortFromBiosDataArea)
{
    struct Case {
        int com;
        bool fitted[4];
        int uart;  // the UART reached, 0 = 0x3F8
    };
    const Case cases[] = {
        {0, {true, true, true, true}, 0}, {1, {true, true, true, true}, 1}, {2, {true, true, true, true}, 2},
        {3, {true, true, true, true}, 3}, {0, {false, true, false, false}, 1}, {1, {false, true, false, true}, 3},
    };
    const std::uint16_t bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    for (const Case &c : cases) {
        const int com = c.com;
        SCOPED_TRACE(std::to_string(com) + " at " + std::to_string(c.uart));
        vpc::Setup setup;
        std::memcpy(setup.comfitted, c.fitted, sizeof setup.comfitted);
        setup.postfour = true;
        vpc::Machine m(setup);
        Script peer(m, c.uart);
        peer.lines(kModemUp);
        std::uint16_t portadr = 0;
        UartRegs r{};
        m.exec([&] {
            cfg.cmport = static_cast<int16_t>(com);
            cfg.hs = 4;
            cominit();
            portadr = cfg.portadr;
            r = uartregs(bases[c.uart]);
        });
        EXPECT_EQ(portadr, bases[c.uart]);
        EXPECT_EQ(r.divisor, 12);
        EXPECT_EQ(peer.end.far().speed(), 9600);
    }
}

// cmport -1: the configured address is used as it is, even where the BIOS
// lists no port at all.
TEST(SerialUart, ExplicitBaseAddress)
{
    vpc::Setup setup;
    setup.comfitted[0] = false;  // BIOS word of COM1 is 0
    vpc::Machine m(setup);
    Script com2(m, 1);
    com2.lines(kModemUp);
    com2.end.setspeed(9600);
    std::uint16_t portadr = 0;
    UartRegs r{};
    vpc::Result res = m.exec([&] {
        cfg.cmport = -1;
        cfg.portadr = 0x2F8;
        cfg.hs = 4;
        cominit();
        portadr = cfg.portadr;
        r = uartregs(0x2F8);
        modwrt("AT\r");
        wait1s();
    });
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(portadr, 0x2F8);
    EXPECT_EQ(r.divisor, 12);
    EXPECT_EQ(r.mcr, 0x03);
    EXPECT_EQ(com2.end.far().speed(), 9600);
    EXPECT_EQ(com2.got, "AT\r");
}

// The DSR test comes after three one-second waits: a modem that raises DSR
// within them is ready in time; one that raises it later is not.
struct LateDsrCase {
    Nanos dsrat;
    bool warn;
};

const LateDsrCase latedsrcases[] = {{100 * kMs, false}, {2500 * kMs, false}, {3500 * kMs, true}};

TEST(SerialUart, DsrTestedAfterThreeSeconds)
{
    for (const LateDsrCase &c : latedsrcases) {
        SCOPED_TRACE(c.dsrat);
        vpc::Machine m;
        Script peer(m);
        peer.lines(peer::kCts);
        Nanos elapsed = 0;
        vpc::Result res = m.exec([&] {
            peer.linesat(m.now() + c.dsrat, kModemUp);
            Nanos t0 = m.now();
            cominit();
            elapsed = m.now() - t0;
        });
        EXPECT_EQ(res.out, c.warn ? "\nWarning!  modem does not show data set ready (DSR)." : "");
        EXPECT_GE(elapsed / kTick, 3 * 17.0);
        EXPECT_LE(elapsed / kTick, 3 * 18.0 + 0.01);
    }
}

}  // namespace
