#include "peer/line.h"

namespace peer {

std::uint8_t garble(std::uint8_t sent, std::int32_t txbaud, std::int32_t rxbaud)
{
    // A mixing of the byte with both speeds; forced to differ from the byte.
    std::uint32_t h = sent * 2654435761u ^ static_cast<std::uint32_t>(txbaud) * 40503u ^
                      static_cast<std::uint32_t>(rxbaud) * 2246822519u;
    std::uint8_t g = static_cast<std::uint8_t>(h >> 13);
    return g == sent ? static_cast<std::uint8_t>(g ^ 0x55) : g;
}

void Wire::link()
{
    a.wire_ = this;
    b.wire_ = this;
    a.far_ = &b;
    b.far_ = &a;
}

void End::send(std::uint8_t byte)
{
    Clock &clock = wire_->clock_;
    Nanos now = clock.now();
    Nanos start = txfree_ > now ? txfree_ : now;
    std::int32_t txbaud = baud_;
    txfree_ = start + chartime(txbaud);
    End *to = far_;
    clock.at(txfree_ + delay_, [to, byte, txbaud] {
        if (!to->onbyte) return;
        to->onbyte(to->baud_ == txbaud || to->anyspeed_ ? byte : garble(byte, txbaud, to->baud_));
    });
}

void End::setlines(std::uint8_t lines)
{
    if (lines == lines_) return;
    // Stored before the call, so the handler reads the new state through farlines().
    lines_ = lines;
    if (far_->onlines) far_->onlines();
}

}  // namespace peer
