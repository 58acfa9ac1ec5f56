// The abstract clock and serial byte line that the stand-ins (modem,
// time service) and the machines they are wired to share.
//
// A stand-in never knows whether it runs inside the virtual PC (virtual
// time) or in real time on a pseudo-terminal: it sees a Clock and the
// Ends of the Wires it is attached to.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace peer {

using Nanos = std::int64_t;  // nanoseconds on the clock's own scale
constexpr Nanos kMs = 1000000;
constexpr Nanos kSec = 1000000000;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Nanos now() const = 0;
    // Runs fn once, when the clock reaches `when` (at once if it has).
    // Events due at the same time run in the order they were scheduled.
    virtual void at(Nanos when, std::function<void()> fn) = 0;
};

// Modem-status lines, as bits of the 8250 modem status register.
enum : std::uint8_t { kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80 };
// Lines a PC's port drives, as bits of the 8250 modem control register.
enum : std::uint8_t { kDtrOut = 0x01, kRtsOut = 0x02 };

// Time one character of 10 bits (start, 8 data, stop) takes at `baud`.
constexpr Nanos chartime(std::int32_t baud) { return baud > 0 ? 10 * kSec / baud : kSec; }

// What two ends running at different speeds make of a byte: deterministic,
// and never the byte that was sent.
std::uint8_t garble(std::uint8_t sent, std::int32_t txbaud, std::int32_t rxbaud);

class Wire;

// One end of a full-duplex serial line.
class End {
public:
    // Called when a whole character has arrived at this end.
    std::function<void(std::uint8_t)> onbyte;
    // Called when the far end changes the status lines it drives.
    std::function<void()> onlines;

    void setspeed(std::int32_t baud) { baud_ = baud; }
    std::int32_t speed() const { return baud_; }
    // An end with no speed of its own (a socket): it takes each character
    // at whatever speed it was sent, as a receiver that followed the
    // sender in time would.
    void anyspeed(bool on) { anyspeed_ = on; }
    // Starts sending b as soon as this end's transmitter is free (bytes
    // queue behind each other, one character time apart).
    void send(std::uint8_t b);
    bool sending() const;            // a character is queued or on the line
    Nanos idleat() const { return txfree_; }  // when the transmitter is free
    Nanos delay() const { return delay_; }    // one-way delay to the far end
    // Status lines this end drives (kCts|kDsr|kRi|kDcd); the far end reads
    // them at once through farlines().
    void setlines(std::uint8_t lines);
    std::uint8_t lines() const { return lines_; }
    std::uint8_t farlines() const;
    End &far() const;

private:
    friend class Wire;
    Wire *wire_ = nullptr;
    End *far_ = nullptr;
    std::int32_t baud_ = 1200;
    bool anyspeed_ = false;
    std::uint8_t lines_ = 0;
    Nanos txfree_ = 0;
    Nanos delay_ = 0;  // one-way delay from this end to the far end
};

// A serial line between two ends. A byte sent from one end arrives at the
// other one character time (at the sender's speed) plus the line delay
// after its transmission starts; when the receiver's speed differs from
// the sender's, it arrives garbled.
class Wire {
public:
    explicit Wire(Clock &clock) : clock_(clock) { link(); }
    Wire(const Wire &) = delete;
    Wire &operator=(const Wire &) = delete;

    End a, b;
    void setdelay(Nanos atob, Nanos btoa) { a.delay_ = atob; b.delay_ = btoa; }
    Clock &clock() const { return clock_; }

private:
    friend class End;
    void link();
    Clock &clock_;
};

// Asked for at every byte: here, where the stand-ins inline them.
inline End &End::far() const { return *far_; }
inline std::uint8_t End::farlines() const { return far_->lines_; }
inline bool End::sending() const { return txfree_ > wire_->clock_.now(); }

}  // namespace peer
