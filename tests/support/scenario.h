// One call on the virtual PC, as the runners, the whole-call tests and the
// benchmark set it up: the machine, the modem on the program's COM port
// and the time service behind it on a telephone line, all from options.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "peer/line.h"
#include "peer/modem.h"
#include "peer/service.h"
#include "platform/vpc/machine.h"

namespace scenario {

struct Options {
    vpc::Setup setup;            // clocks, zone, printer port, disk, console
    peer::ModemSetup modem;      // outcomes per attempt, speed following, DSR
    peer::ServiceSetup service;  // faults and session length; utc0 is set from setup.utc
    bool manual = false;         // no modem: the service straight on the port, started at once
    peer::Nanos delayout = 0;    // telephone line delay toward the service
    peer::Nanos delayback = 0;   // and back
    int com = -1;                // the program's COM port to wire (0 = COM1); -1: the one krondal.cfg names
    std::vector<int> ports;      // UARTs fitted (0 = 0x3F8, 0x2F8, 0x3E8, 0x2E8); empty: 0x3F8, 0x2F8, the wired one
    std::string report;          // file for the JSON report; empty: none
    std::string state;           // the PC's state file, carried from call to call; empty: none
    std::vector<std::string> args;  // the program's command line
    bool help = false;
};

// Reads the runner's options (everything before "--"; what follows is the
// program's command line). Returns an error message, empty when all is well.
std::string parse(const std::vector<std::string> &argv, Options &o);
std::string usage(const std::string &prog);

// The port that the configuration file in `dir` names: the COM port (0 =
// COM1) of the port character of its line 2, or for "h" the standard
// address the address line holds (0 = 0x3F8, as in Setup::comfitted), and
// then *address is set. COM1 when there is no file or no such address.
int cfgport(const std::string &dir, bool *address = nullptr);

// True UTC as Unix seconds from "YYYY-MM-DD HH:MM:SS[.fff]"; false when
// the text is not such a time.
bool parseutc(const std::string &text, double &utc);
// "YYYY-MM-DD HH:MM:SS" of a Unix second, as parseutc reads it.
std::string utctext(double utc);

// The machine with its peers wired, ready to run the program once.
class Call {
public:
    // On a machine of its own; or on `onto`, reset to the options' set-up,
    // which must outlive the call.
    explicit Call(const Options &o, vpc::Machine *onto = nullptr);
    ~Call();
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    vpc::Result run(int (*entry)(int, char **));

    vpc::Machine &machine() { return *machine_; }
    peer::Modem *modem() { return modem_.get(); }  // null when dialled by hand
    peer::Service &service() { return *service_; }
    int uart() const { return uart_; }  // the UART wired (0 = 0x3F8, as in Setup::comfitted)

    // The report of the last run, one JSON object.
    std::string report(const vpc::Result &r) const;

private:
    Options o_;
    int uart_ = 0;
    std::unique_ptr<vpc::Machine> own_;
    vpc::Machine *machine_ = nullptr;
    std::unique_ptr<peer::Wire> phone_;
    std::unique_ptr<peer::Service> service_;
    std::unique_ptr<peer::Modem> modem_;
};

// Text as a JSON string, quotes included.
std::string jsonstring(const std::string &s);

}  // namespace scenario
