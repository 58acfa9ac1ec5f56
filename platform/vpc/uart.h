// The 8250 UART of one serial port, register by register, with its end of
// the line to the peer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "peer/line.h"
#include "platform/pc.h"
#include "platform/vpc/machine.h"

namespace vpc {

using namespace pc;  // the 8250's registers and bits, the ports' addresses, the timer

class Uart {
public:
    // `now` is the clock's own time, read directly: the program reads the
    // status register over and over.
    Uart(peer::Clock &clock, const peer::Nanos &now);
    Uart(const Uart &) = delete;
    Uart &operator=(const Uart &) = delete;

    // What the receiver holds while the program does not read: the 8250's
    // one register (a byte arriving over a full one takes its place), a
    // 16550 whose FIFO an earlier program left on (the first 16 kept, later
    // ones lost), or an emulator's line that waits while the register is
    // full (QEMU: nothing lost, all of it read later in order).
    enum Rx : std::uint8_t { Rx8250, RxFifo, RxHeld };
    void setrx(Rx kind) { rx_ = kind; }

    // In the header: the program polls the status registers over and over.
    std::uint8_t read(int reg)
    {
        switch (reg) {
        case kRbr:
            if (lcr_ & kDlab) return dll_;
            {
                std::uint8_t b = rbr_;
                dr_ = !held_.empty();
                if (dr_) rbr_ = held_.take();
                return b;
            }
        case kIer: return (lcr_ & kDlab) ? dlm_ : ier_;
        case kIir: return 0x01;  // no interrupt pending
        case kLcr: return lcr_;
        case kMcr: return mcr_;
        case kLsr: {
            std::uint8_t v = lsr();
            oe_ = false;
            return v;
        }
        case kMsr: {
            std::uint8_t v = static_cast<std::uint8_t>(lines_ | delta_);
            delta_ = 0;
            return v;
        }
        case kScr: return scr_;
        default: return 0xFF;
        }
    }
    void write(int reg, std::uint8_t value);

    peer::End &peerend() { return wire_.b; }
    void setdelay(peer::Nanos topeer, peer::Nanos frompeer) { wire_.setdelay(topeer, frompeer); }
    const std::string &sent() const { return sent_; }
    std::function<void(std::uint8_t)> watch;  // sees each byte received, as it arrives
    // The trace's (trace.h), set only when it is on: each byte received
    // and what became of it (Overran: the byte `other` in the register,
    // not read; Held: `other` bytes now wait behind the register), each
    // move of the far end's lines (as the modem status register's upper
    // bits).
    enum Fate : std::uint8_t { Taken, Overran, Held, Dropped };
    std::function<void(std::uint8_t byte, Fate fate, int other)> tracebyte;
    std::function<void(std::uint8_t)> tracelines;
    int overruns() const { return overruns_; }
    // When all that was written so far will have reached the far end: the
    // holding and shift registers empty, the last byte across the line.
    peer::Nanos drainedat() const;
    // When the status next changes without an event (the transmitter
    // emptying), or the largest time when it will not.
    peer::Nanos changesat(peer::Nanos now) const { return shiftfree_ > now ? shiftfree_ : INT64_MAX; }
    // When what a read shows last changed other than by the program's own
    // calls: a byte received, the lines moved, the holding register emptied.
    peer::Nanos changed() const { return changed_; }

private:
    std::uint16_t divisor() const { return static_cast<std::uint16_t>(dlm_ << 8 | dll_); }
    void setdivisor();
    void kick();  // moves the holding register to the idle shift register
    void received(std::uint8_t byte);
    void linesmoved();
    std::uint8_t lsr() const
    {
        std::uint8_t v = 0;
        if (dr_) v |= kDr;
        if (oe_) v |= kOe;
        if (!thrfull_) {
            v |= kThre;
            if (now_ >= shiftfree_) v |= kTemt;
        }
        return v;
    }

    peer::Clock &clock_;
    const peer::Nanos &now_;
    peer::Wire wire_;  // a: this UART, b: the peer
    std::uint8_t dll_ = 0, dlm_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
    std::uint8_t rbr_ = 0, thr_ = 0;
    Rx rx_ = Rx8250;
    // Bytes in order, taken from the front: a vector and where its front
    // is, emptied when all are taken. Unlike a deque it takes no memory
    // until a byte comes, and the machine makes its UARTs anew at each reset.
    struct Queue {
        std::vector<std::uint8_t> bytes;
        std::size_t front = 0;
        bool empty() const { return front == bytes.size(); }
        std::size_t size() const { return bytes.size() - front; }
        void push_back(std::uint8_t b) { bytes.push_back(b); }
        std::uint8_t take()
        {
            std::uint8_t b = bytes[front++];
            if (front == bytes.size()) {
                bytes.clear();
                front = 0;
            }
            return b;
        }
    };
    Queue held_;  // behind rbr_, for RxFifo and RxHeld
    bool dr_ = false, oe_ = false, thrfull_ = false;
    std::uint8_t lines_ = 0;  // modem-status lines as last seen, for the change bits
    std::uint8_t delta_ = 0;  // change bits of the modem status
    peer::Nanos shiftfree_ = 0;
    peer::Nanos changed_ = 0;
    bool kickdue_ = false;
    std::string sent_;
    int overruns_ = 0;
};

}  // namespace vpc
