// The checks made after every whole call of a fuzz target. Each judges the
// call by what the machine and the stand-ins saw, not by the program's own
// routines: the bytes that reached the PC and when, the true clocks at each
// on-time marker, the difference file before and after, the output. The
// time-code rules they apply (decoding, the sequence, the record format)
// are written out here once more, from the description of the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peer/line.h"
#include "platform/vpc/machine.h"

namespace fuzz {

// What the call was given.
struct CallSetup {
    int utcdif = -7;
    bool dsflag = true;
    bool atflag = true;
    bool rtcok = true;      // the real-time clock reads without failing from the start
    int wrtdif = 0;         // 0 no file, 1 a record, 2 a record and the rates
    std::string difbefore;  // krondal.dif before the call; empty when missing
    double clockppm = 0, cmosppm = 0;
    bool manual = false;    // dialled by hand: no modem answer to go by
};

// Watches a call on the virtual PC from before its run to after it.
class CallWatch {
public:
    CallWatch(vpc::Machine &m, int com);
    ~CallWatch();
    CallWatch(const CallWatch &) = delete;
    CallWatch &operator=(const CallWatch &) = delete;
    // Runs the program; a run still going at virtual time `bound` is ended
    // there and counts as a broken check.
    vpc::Result run(int (*entry)(int, char **), const std::vector<std::string> &args, peer::Nanos bound);
    // After the run, once the UART has sent what it held.
    void finish(const vpc::Result &r, const std::string &difafter);

    // The first broken check, named; empty when all hold.
    std::string broken(const CallSetup &s) const;
    // Ends the run as a crash does when a check is broken, saying which.
    void verify(const CallSetup &s) const;

    // A byte that reached the PC: when, the CMOS clock then (local seconds),
    // the UART's overruns before it, and whether every modem status line was
    // off (a read that takes it then ends the line there).
    struct Seen {
        peer::Nanos time;
        double cmos;
        int overruns;
        bool dead;
    };
    // A set of a clock the program made, and how many bytes had reached the
    // PC by then.
    struct Set {
        vpc::ClockSet set;
        std::size_t seen;
    };

    // What a call's watch fills, byte by byte. A run of the fuzzer makes a
    // watch for every input: the memory of the last one's is taken over
    // (emptied), as growing it again each time costs more than the checks.
    struct Log {
        std::string stream;  // every byte that reached the PC, bit 7 cleared
        std::vector<Seen> seen;
        std::vector<bool> lost;  // overwritten in the UART before the program took it
        std::vector<std::size_t> deadbefore;  // bytes before each that came with every status line off
        std::vector<Set> sets;
        // And what the call left: its result, what the UART sent, the
        // difference file.
        vpc::Result result;
        std::string sent, difafter;
        void clear();
    };

private:
    vpc::Machine &m_;
    int com_;
    bool running_ = false;
    Log log_;
    std::string &stream_ = log_.stream;
    std::vector<Seen> &seen_ = log_.seen;
    std::vector<bool> &lost_ = log_.lost;
    std::vector<std::size_t> &deadbefore_ = log_.deadbefore;
    std::vector<Set> &sets_ = log_.sets;
    double dos0_ = 0, cmos0_ = 0, local0_ = 0;
    peer::Nanos start_ = 0;
    vpc::Result &r_ = log_.result;
    std::string &sent_ = log_.sent, &difafter_ = log_.difafter;
    double dosend_ = 0, cmosend_ = 0, localend_ = 0;
    peer::Nanos end_ = 0;
};

// The hang-up the program sends at the end of every connected call.
extern const char *const kHangup;

// What the last call result that dialup printed decided: 1 connected, 0
// failed, -1 when the printed text does not tell.
int decided(const std::string &out);

}  // namespace fuzz
