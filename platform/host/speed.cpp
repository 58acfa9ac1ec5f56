#include "platform/host/speed.h"

namespace host {

std::int32_t divisorbaud(std::uint16_t divisor)
{
    std::int32_t d = divisor ? divisor : 65536;
    return (115200 + d / 2) / d;  // the nearest whole rate; at least 2
}

Framing lcrframing(std::uint8_t lcr)
{
    Framing f;
    f.bits = 5 + (lcr & 0x03);
    f.twostop = (lcr & 0x04) != 0;
    f.parity = (lcr & 0x08) != 0;
    f.odd = (lcr & 0x10) == 0;  // bit 4 set: even parity
    f.stick = (lcr & 0x20) != 0;
    return f;
}

std::int32_t parambaud(std::uint8_t param)
{
    static constexpr std::int32_t rates[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
    return rates[param >> 5];
}

Framing paramframing(std::uint8_t param)
{
    // Bits 4-3: 00 and 10 none, 01 odd, 11 even; the rest as in the LCR.
    Framing f = lcrframing(param & 0x07);
    f.parity = (param & 0x08) != 0;
    f.odd = (param & 0x18) == 0x08;
    return f;
}

}  // namespace host
