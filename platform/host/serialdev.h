// One serial device of the host standing in for a PC's COM port: its
// receiver holds one character as the UART's receive buffer does, its
// transmitter reports empty when the device has sent everything, and its
// modem lines come from the device (a pseudo-terminal, which has none,
// shows CTS, DSR and DCD on while its far end is there).
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/speed.h"
#include "platform/host/uucplock.h"

struct termios2;

namespace host {

// Modem-status bits, as the 8250's modem status register has them.
enum : std::uint8_t {
    kDcts = 0x01, kDdsr = 0x02, kTeri = 0x04, kDdcd = 0x08,
    kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80,
};

class SerialDevice {
public:
    SerialDevice(std::string name, std::string path);
    ~SerialDevice();
    SerialDevice(const SerialDevice &) = delete;
    SerialDevice &operator=(const SerialDevice &) = delete;

    // Opens the device at the first call (locked, exclusive, raw, with the
    // hang-up on close, input flushed); later calls give the same answer.
    // Nothing closes it before the program ends; the end puts its settings
    // and its exclusive use back as they were found.
    bool open();
    bool present() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Receiver.
    bool ready();                 // a character is held (fetches one if none)
    std::uint8_t take();          // the held character; the last one if none
    // When the character taken last came from the device, by the system
    // clock (Unix nanoseconds); 0 before the first.
    std::int64_t takenat() const { return takenat_; }
    bool wantsinput() const { return fd_ >= 0 && !held_ && !gone_; }
    // What poll(2) said of fd(): a character is fetched when there is one;
    // when there is none, a look at the receiver right after takes that
    // answer instead of asking the device again.
    void polled(short revents);

    // Transmitter: empty when no character waits for the device.
    bool txempty();
    void send(std::uint8_t ch);
    // A character waits for the device or is on its way: the transmitter
    // empties by itself. Not so for one that failed, which never empties.
    bool sending() const { return txpending_ || txbusy_; }

    // Whether the program took a character or gave one to the transmitter
    // since the last call. A status poll after either is news to the
    // program even when it shows the same bits: it goes on at once.
    bool moved();

    void setline(std::int32_t baud, const Framing &f);
    std::int32_t baud() const { return baud_; }  // as set last; 0 before
    void setcontrol(bool dtr, bool rts);
    // DTR and RTS as last set, as the modem control register's bits 0 and 1.
    std::uint8_t control() const { return control_; }
    // The modem status with the change bits since the previous call.
    std::uint8_t modemstatus();

private:
    std::uint8_t lines();
    void note(unsigned kind, const char *what, int err);
    void transmit(std::uint8_t ch);

    std::string name_, path_;
    UucpLock lock_;
    int fd_ = -1;
    bool tried_ = false;
    bool modemlines_ = false;   // the device has modem-control lines
    bool gone_ = false;         // hung up or failed: no more input
    bool held_ = false;
    bool moved_ = false;
    std::int64_t lookedempty_ = -1;  // when poll(2) last found nothing to read
    std::uint8_t rbr_ = 0;
    std::int64_t rxat_ = 0, takenat_ = 0;
    std::int32_t baud_ = 0;
    bool txpending_ = false, txbusy_ = false, txdead_ = false;
    std::uint8_t txbyte_ = 0;
    std::uint8_t lastlines_ = 0;
    std::uint8_t control_ = 0;
    termios2 *found_ = nullptr;  // the settings as opened
    bool foundexclusive_ = false;  // another opener had made it exclusive
    unsigned noted_ = 0;        // kinds of failure already told
};

}  // namespace host
