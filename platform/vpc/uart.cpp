/*
 * Carries bytes between the program's register accesses and the wire, in virtual time. Going out,
 * write() fills the holding register and kick() passes the byte on, at once or from a clock event
 * when the character before it ends. Coming in, the wire's callbacks fill the receive register or
 * its queue and gather modem-line changes until the program reads them.
 */
#include "platform/vpc/uart.h"

#include <algorithm>

namespace vpc {

Uart::Uart(peer::Clock &clock, const peer::Nanos &now) : clock_(clock), now_(now), wire_(clock)
{
    wire_.a.setspeed(0);  // the divisor latch holds 0 until a program sets it
    wire_.a.onbyte = [this](std::uint8_t b) { received(b); };
    wire_.a.onlines = [this] { linesmoved(); };
}

void Uart::received(std::uint8_t byte)
{
    if (watch) watch(byte);
    changed_ = now_;
    // With rbr_ this makes 16 bytes for RxFifo: a 17th unread one finds 15 held and counts as an
    // overrun.
    if (dr_ && (rx_ == RxHeld || (rx_ == RxFifo && held_.size() < 15))) {
        held_.push_back(byte);
        if (tracebyte) tracebyte(byte, Held, int(held_.size()));
        return;
    }
    if (dr_) {
        oe_ = true;
        ++overruns_;
        if (rx_ == RxFifo) {  // the FIFO full: the byte in the shift register is lost
            if (tracebyte) tracebyte(byte, Dropped, 0);
            return;
        }
    }
    // Traced before the store, while dr_ and rbr_ still describe the unread byte about to be
    // replaced.
    if (tracebyte) tracebyte(byte, dr_ ? Overran : Taken, rbr_);
    rbr_ = byte;
    dr_ = true;
}

void Uart::linesmoved()
{
    std::uint8_t now = wire_.a.farlines() & (peer::kCts | peer::kDsr | peer::kRi | peer::kDcd);
    std::uint8_t moved = now ^ lines_;
    if (moved & peer::kCts) delta_ |= 0x01;
    if (moved & peer::kDsr) delta_ |= 0x02;
    if ((lines_ & peer::kRi) && !(now & peer::kRi)) delta_ |= 0x04;  // trailing edge of ring
    if (moved & peer::kDcd) delta_ |= 0x08;
    lines_ = now;
    changed_ = now_;
    if (tracelines) tracelines(now);
}

void Uart::setdivisor()
{
    std::uint16_t d = divisor();
    // Divisor 96 gives 1200 bit/s, 12 gives 9600.
    wire_.a.setspeed(d ? 115200 / d : 0);
    // A byte written while the divisor was 0 is still held and can leave now.
    kick();
}

peer::Nanos Uart::drainedat() const
{
    peer::Nanos end = sent_.empty() ? 0 : wire_.a.idleat() + wire_.a.delay();
    if (thrfull_ && divisor() != 0) {  // without a baud clock the held byte never leaves
        peer::Nanos start = std::max(now_, shiftfree_);
        end = std::max(end, start + peer::chartime(wire_.a.speed()) + wire_.a.delay());
    }
    return end;
}

void Uart::kick()
{
    if (!thrfull_ || divisor() == 0) return;
    peer::Nanos now = now_;
    if (now < shiftfree_) {
        // One event at a time; the callback clears the flag before kick(), which may then schedule
        // another.
        if (!kickdue_) {
            kickdue_ = true;
            clock_.at(shiftfree_, [this] {
                kickdue_ = false;
                kick();
            });
        }
        return;
    }
    // Freed as the character starts, not when it ends, so the next byte can be written while this
    // one shifts out.
    thrfull_ = false;
    changed_ = now;
    shiftfree_ = now + peer::chartime(wire_.a.speed());
    sent_ += static_cast<char>(thr_);
    wire_.a.send(thr_);
}

void Uart::write(int reg, std::uint8_t value)
{
    switch (reg) {
    case kRbr:
        if (lcr_ & kDlab) {
            dll_ = value;
            setdivisor();
        } else if (!thrfull_) {  // a byte written while the holding register is full is lost
            thr_ = value;
            thrfull_ = true;
            kick();
        }
        break;
    case kIer:
        if (lcr_ & kDlab) {
            dlm_ = value;
            setdivisor();
        } else {
            ier_ = value & 0x0F;
        }
        break;
    case kLcr: lcr_ = value; break;
    case kMcr:
        mcr_ = value & 0x1F;
        wire_.a.setlines(mcr_ & (kDtr | kRts | kOut2));  // as the peer sees them
        break;
    case kScr: scr_ = value; break;
    default: break;
    }
}

}  // namespace vpc
