#include "platform/host/uart.h"

#include "platform/host/speed.h"
#include "platform/host/timebase.h"
#include "platform/pc.h"

namespace host {

using namespace pc;  // the 8250's registers and bits

std::uint8_t linestatus(SerialDevice &dev)
{
    std::uint8_t v = dev.ready() ? kDr : 0;
    if (dev.txempty()) v |= kThre | kTemt;
    return v;
}

std::uint8_t Uart::read(int reg)
{
    if (!dev_.open()) return 0xFF;  // nothing decodes the address
    switch (reg) {
    case kRbr: return (lcr_ & kDlab) ? dll_ : dev_.take();
    case kIer: return (lcr_ & kDlab) ? dlm_ : ier_;
    case kIir: return 0x01;  // no interrupt pending: none is ever enabled
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: return static_cast<std::uint8_t>(poll_(lsrpoll_, [this] { return linestatus(dev_); }));
    case kMsr: return dev_.modemstatus();
    default: return scr_;
    }
}

void Uart::applyline()
{
    dev_.setline(divisorbaud(static_cast<std::uint16_t>(dlm_ << 8 | dll_)), lcrframing(lcr_));
    linedue_ = false;
}

void Uart::write(int reg, std::uint8_t value)
{
    if (!dev_.open()) return;
    switch (reg) {
    case kRbr:
        if (lcr_ & kDlab) {
            linedue_ |= dll_ != value;
            dll_ = value;
        } else {
            dev_.send(value);
        }
        break;
    case kIer:
        if (lcr_ & kDlab) {
            linedue_ |= dlm_ != value;
            dlm_ = value;
        } else {
            ier_ = value & 0x0F;
        }
        break;
    case kLcr:
        linedue_ |= (lcr_ & 0x3F) != (value & 0x3F);
        lcr_ = value;
        // The device takes the new speed when the divisor latch closes.
        if (!(value & kDlab) && linedue_) applyline();
        break;
    case kMcr:
        mcr_ = value & 0x1F;
        dev_.setcontrol(value & 0x01, value & 0x02);
        break;
    case kScr: scr_ = value; break;
    default: break;  // FIFO control and the status registers take no writes
    }
}

}  // namespace host
