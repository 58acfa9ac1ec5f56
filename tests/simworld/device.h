// The simulated serial device: what the program opens at the path the
// test names, answering as a PC's serial port under Linux would, and no
// kinder: the settings are those of termios (ioctl TCGETS2 and the rest)
// and the kernel's line discipline follows them (canonical input, CR and
// LF translation, echo, output processing); what the program writes
// leaves one character time at a time at the line's speed (TIOCOUTQ
// counts what has not yet gone), and what the stand-ins send arrives at
// its character's end. The modem lines are a port's: DTR and RTS the
// program's (raised at the open, dropped at the last close when HUPCL is
// set), DCD, DSR, CTS and RI the stand-ins'. Behind it, a call of
// dorpsim's stand-ins on the world's clock, new at each open.
#pragma once

#include <asm/termbits.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>

#include "tests/simworld/world.h"
#include "tools/dorpsim_call.h"

namespace simworld {

class Device {
public:
    Device(World &w, const dorp::CallSetup &setup, int number, int flags);
    ~Device();

    ssize_t read(void *buf, std::size_t n);
    ssize_t write(const void *buf, std::size_t n);
    int ioctl(unsigned long request, void *arg);
    short revents(short events) const;  // as poll(2) would find it now
    bool nonblocking() const { return nonblock_; }
    void hangup();  // the far end goes away
    // The last close: with HUPCL set, DTR and RTS drop.
    void lastclose();

    const termios2 &settings() const { return t_; }
    // TIOCM_DTR and TIOCM_RTS as the program has them, and the lines the
    // far end drives (TIOCM_CD, TIOCM_DSR, TIOCM_CTS, TIOCM_RI).
    int modemlines() const;

private:
    std::size_t queued() const;  // written and not yet gone out
    void arrived(std::uint8_t b);  // a character at the receiver, through the line discipline
    void output(std::uint8_t b);   // a character to the transmitter, through output processing
    void setto(const termios2 &t, bool flush);
    void setcontrol(int bits);     // DTR and RTS

    World &w_;
    termios2 t_{};
    bool nonblock_;
    bool gone_ = false;
    int control_;                   // TIOCM_DTR | TIOCM_RTS as set
    std::deque<std::uint8_t> in_;   // received, after input processing
    std::size_t readable_ = 0;      // how much of in_ a read may take (canonical: whole lines)
    mutable std::deque<Nanos> txdone_;  // when each byte written is out
    Track track_;
    std::unique_ptr<dorp::Session> call_;
};

}  // namespace simworld
