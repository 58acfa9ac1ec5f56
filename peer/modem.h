// A Hayes-command modem: command mode on its DTE end, a telephone line
// to the far party (the time service) on its line end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peer/line.h"

namespace peer {

// What one dial attempt gives.
struct Outcome {
    enum Kind {
        Connect,         // CONNECT <speed> (CONNECT alone under X0)
        ConnectNoSpeed,  // CONNECT without a speed, whatever X says
        Busy,
        NoAnswer,
        NoCarrier,
        NoDialtone,
        Error,           // ERROR in reply to the dial command
        Silent,          // no reply at all, to anything, from this attempt on
        NoEcho,          // connects at `speed`, but never echoes commands
        Manual,          // no modem: the line is through to the service
        Chatter,         // after the dial, RINGING every ring and never a call result
    };
    Kind kind = Connect;
    std::int32_t speed = 1200;  // line speed of a connect; 0: the speed of the DTE
};

// Parses "connect:1200", "connect:none", "busy", "no-answer", "no-carrier",
// "no-dialtone", "error", "silent", "no-echo", "manual", "chatter"; false
// when unknown.
bool parseoutcome(const std::string &text, Outcome &out);

struct ModemSetup {
    std::vector<Outcome> outcomes{Outcome{}};  // one per attempt; the last repeats
    bool followspeed = false;  // after CONNECT, the DTE end runs at the line speed
    Nanos dsrdelay = 0;        // DSR raised this long after power-on
    bool dsrnever = false;     // DSR never raised
    Nanos dialtime = 8 * kSec; // from the end of the dial command to its result
    bool rtscts = false;       // hardware flow control: nothing goes to the DTE while its RTS is off
    bool ignoresdtr = false;   // a drop of DTR does not hang up (AT&D0); else it does, as &D2
    bool dcdalways = false;    // DCD on whether or not a call stands (AT&C0), as an emulator's line shows it
};

class Modem {
public:
    // dte: the end wired to the PC's serial port. line: the end of the
    // telephone line toward the far party; the modem drives kDcd on it while
    // a call stands and watches the far party's kDcd for its hang-up.
    Modem(Clock &clock, End &dte, End &line, ModemSetup setup);
    ~Modem();
    Modem(const Modem &) = delete;
    Modem &operator=(const Modem &) = delete;

    bool online() const;          // a call stands
    int attempts() const;         // dial commands taken so far
    const std::string &heard() const;  // every byte received from the DTE

private:
    struct State;
    std::unique_ptr<State> st_;
};

}  // namespace peer
