// One call of dorpsim's stand-ins: the modem and the time service behind
// it (or the service alone) on the program's end of a line, with the
// options that set them up and the record of each call's marks. The line
// and the clock are the caller's: a pseudo-terminal or a socket in real
// time (dorpsim), or a simulated device in virtual time (the tests'
// simulated world).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peer/line.h"
#include "peer/modem.h"
#include "peer/service.h"
#include "tests/support/scenario.h"

namespace dorp {

struct CallSetup {
    bool serviceonly = false;
    std::string marks;    // file the marks of each call are appended to
    bool verbose = false;
    bool progress = false;  // each byte from the program printed as it comes
    std::int32_t speed = 1200;  // the line speed when no modem sets it
    double ahead = 0;     // the service's time minus the true time, seconds
    scenario::Options peers;    // the modem, the service, the telephone line
};

// Reads the options of the stand-ins; `other` gets those it does not know,
// in their order, each with the value that follows it (for the caller's
// own options, which it names in `valued` when they take a value).
// Returns an error message, empty when all is well, "help" for --help.
std::string parse(const std::vector<std::string> &args, const std::vector<std::string> &valued, CallSetup &c,
                  std::vector<std::string> &other);
// The lines of the usage for those options.
std::string usage();

// One call: from the moment the program's end of the line opens (or a
// connection comes) to its close. The modem and the service are new for
// each, as after power-on; their pending events go with them.
class Session {
public:
    // utc0: true UTC at the clock's time 0, Unix nanoseconds. toprogram
    // takes each byte as it arrives at the program's end.
    Session(const CallSetup &c, peer::Clock &clock, std::int64_t utc0, std::function<void(std::uint8_t)> toprogram,
            int number);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Bytes the program sent, at its end's speed.
    void fromprogram(const std::uint8_t *b, std::size_t n);
    // The speed of the program's end of the line; 0: the far end's.
    void follow(std::int32_t baud);
    // The program's end: its speed, when its transmitter is free, the
    // lines the far end drives, and those the program drives.
    peer::End &port() { return port_.a; }

private:
    struct Seen {
        char marker;
        peer::Nanos at;        // written to the program's port
        peer::Nanos echo = -1; // its echo read back
    };
    void arrived(std::uint8_t b);
    void report();
    std::int64_t utcat(peer::Nanos t) const { return utc0_ + t; }

    const CallSetup &c_;
    peer::Clock &clock_;
    std::int64_t utc0_;
    std::function<void(std::uint8_t)> toprogram_;
    int number_;
    peer::Wire port_;  // a: the program's port, b: the modem's or the service's end
    std::unique_ptr<peer::Wire> phone_;
    std::unique_ptr<peer::Service> service_;
    std::unique_ptr<peer::Modem> modem_;
    std::vector<Seen> seen_;
    std::int64_t opened_;
};

}  // namespace dorp
