// What the fuzz targets share: the fuzz input read as a stream of choices,
// a virtual PC set up to pass virtual time quickly, a disk in memory, and
// a peer that plays bytes of the input onto a serial line at times the
// input chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "peer/line.h"
#include "platform/vpc/disk.h"
#include "platform/vpc/machine.h"

namespace fuzz {

// The fuzz input, taken from the front. An exhausted input gives zeros.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : p_(data), n_(size) {}
    bool empty() const { return n_ == 0; }
    std::size_t left() const { return n_; }
    std::uint8_t byte();
    // The next n bytes (fewer when the input ends first).
    std::string take(std::size_t n);
    // Bytes up to (not including) the next `stop` byte, which is consumed.
    std::string upto(std::uint8_t stop);
    std::string rest() { return take(n_); }

private:
    const std::uint8_t *p_;
    std::size_t n_;
};

// The machine set up to run calls fast: files on the disk in memory, idle
// polling passed over in whole rounds (exactly, see platform/vpc/idle.cpp),
// and platform costs raised so that polling loops pass virtual time in
// fewer steps. Every read still polls far faster than a character arrives
// at 19200 bit/s, a tick still holds hundreds of BIOS calls, and a DOS call
// takes a millisecond, as on an XT, so a one-second wait polls some 55
// times a tick.
vpc::Setup fastsetup();
// For routines run alone, with no serial line to keep up with: BIOS calls
// cost more still, so that the sub-tick measure polls over a hundred times
// a tick rather than several hundred.
vpc::Setup routinesetup();

// The one machine of the targets, for one run: reset to the run's set-up
// when this is made, exactly as a new machine but for less
// (tests/vpc/vpc_reset_test.cpp), and again when it ends, after the run's
// stand-ins, so that a run frees all it takes (libFuzzer runs an input
// again to look for a leak when it does not). Make it before them.
class Pc {
public:
    explicit Pc(const vpc::Setup &setup);
    ~Pc();
    Pc(const Pc &) = delete;
    Pc &operator=(const Pc &) = delete;
    vpc::Machine &m;
};

// The virtual PC's disk, in memory: emptied by clear().
vpc::Disk &disk();
void clear();
void putfile(const std::string &name, const std::string &bytes);
std::string getfile(const std::string &name);  // empty when missing

// Plays a script onto a line end. The script is a sequence of steps of two
// bytes, g then b:
//   g below 0xC0: wait (g * g / 20) ms, then send b;
//   g 0xC0 to 0xFD: wait (g - 0xBF) seconds, then send b;
//   g 0xFE: run the line end at speed b % 7 of 300, 1200, 2400, 4800,
//           9600, 14400, 19200 bit/s from now on;
//   g 0xFF: drive the status lines b & (kCts|kDsr|kRi|kDcd) from now on.
// Waits count from the previous step; bytes sent closer together than a
// character time queue behind each other at the line speed. Steps stop at
// the end of the script or when their waits pass `budget`, so each input
// runs a bounded virtual time. Received bytes are ignored.
std::int32_t speedof(int code);

// With FUZZ_SHOW set in the environment (when a crash is looked at), prints
// what the program wrote and what it sent on the line.
void show(const vpc::Result &r, const std::string &sent);  // bit/s of a speed code 0 to 6

class Script {
public:
    Script(peer::Clock &clock, peer::End &end, std::string steps, peer::Nanos budget);
    // Starts playing now.
    void start();
    bool started() const { return started_; }

private:
    void step(std::size_t at);
    peer::Clock &clock_;
    peer::End &end_;
    std::string steps_;
    peer::Nanos budget_;
    peer::Nanos t0_ = 0;
    peer::Nanos due_ = 0;
    bool started_ = false;
};

}  // namespace fuzz
