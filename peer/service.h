// The DORP time service as seen through the telephone line: a greeting,
// then one time-code line a second, each ended by an on-time marker timed
// by the echoes of earlier markers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "peer/line.h"

namespace peer {

struct Fault {
    enum Kind {
        Skip,        // line n is not sent (the next comes a second later)
        Repeat,      // line n is sent twice (the same text)
        OtherMinute, // line n carries another minute
        OtherDst,    // line n carries another daylight-saving code
        Garble,      // line n has its date and time text scrambled
        NoMarker,    // line n ends without marker (the next line follows)
        Long300,     // line n is 300 characters without any terminator
        Bit7,        // every byte of line n has bit 7 set
        SilentFrom,  // from line n on nothing more is sent (carrier stays)
        CarrierLost, // at line n the service hangs up (drops kDcd)
        WideDst,     // from line n on, the daylight-saving code is four digits wide
    };
    Kind kind;
    int line;  // time-code lines counted from 1 after the greeting
};

// Parses "skip:N", "repeat:N", "other-minute:N", "other-dst:N", "garble:N",
// "no-marker:N", "long:N", "bit7:N", "silent:N", "carrier-lost:N",
// "wide-dst:N".
bool parsefault(const std::string &text, Fault &out);

struct ServiceSetup {
    double utc0 = 0;          // true UTC (Unix seconds) at clock time 0
    Nanos sessionlength = 75 * kSec;  // hangs up this long after the greeting starts
    std::vector<Fault> faults;
    bool calibrate = true;    // use the measured delay once the echoes agree
    Nanos greetdelay = kSec;  // from the start of the session to the greeting
};

// The service attached to `line`. It starts its session when the far end
// raises kDcd (a modem that has connected), or when start() is called (a
// line that is through already); while in session it drives
// kCts|kDsr|kDcd on its end. A "%" received ends the session.
class Service {
public:
    Service(Clock &clock, End &line, ServiceSetup setup);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    void start();
    bool insession() const;

    struct Mark {
        Nanos sent;      // clock time the marker's transmission completed
        Nanos due;       // clock time of the UTC second the line names (for a
                         // repeated line: the second its marker is timed to)
        char marker;     // '*' or '#'
        Nanos echo = -1; // clock time its echo arrived, -1 when none
    };
    const std::vector<Mark> &marks() const;
    double advancems() const;  // the advance in use now
    const std::string &heard() const;  // every byte received

private:
    struct State;
    std::unique_ptr<State> st_;
};

// The daylight-saving code of a UTC date under the US rule.
int dstcode(int year, int mon, int day);

}  // namespace peer
