// The simulated world of a host program under test: one virtual clock
// for its monotonic and wall-clock time, which moves on only when the
// program waits (and by a small cost for each call it makes of the
// world), the events of the stand-ins on that clock, and what the test
// arranged to happen at a virtual instant (a signal, the line's far end
// going, a pause). Built from the environment (see shim.cpp) in the
// program's own process, which is preloaded with it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "peer/line.h"
#include "tools/dorpsim_call.h"

struct termios2;

namespace simworld {

using peer::Nanos;

// The virtual time a call of the world costs the program: a loop that
// never waits still moves time on, at about the pace of system calls.
constexpr Nanos kCallCost = 1000;

class Device;

// One thing the test arranged, and when it happens.
struct Happening {
    enum Kind { None, Signal, Hangup, Pause, Stop } kind = None;
    int sig = 0;
    std::string pausefile;  // Pause: waits until this file is there
    Nanos stopfor = 0;      // Stop: the program stopped this long (SIGSTOP, then SIGCONT), the world going on
    enum When { At, Output, BeforeWrite, AfterWrite } when = At;
    Nanos at = 0;        // At: virtual time since the start
    std::string text;    // Output: text of standard output; *Write: the file's name
    long count = 0;      // *Write: the n-th write to the file
    bool done = false;
    Nanos happened = -1;  // virtual time since the start when it did
};

class World : public peer::Clock {
public:
    World();
    ~World() override;

    Nanos now() const override { return now_; }
    void at(Nanos when, std::function<void()> fn) override { at(when, 0, std::move(fn)); }
    // Events of an owner (a call of the stand-ins), dropped with it.
    void at(Nanos when, int owner, std::function<void()> fn);
    void drop(int owner);

    // The clocks the program reads. True UTC, Unix nanoseconds, of a
    // virtual time; the wall clock is it plus what sets of it changed.
    Nanos monotonic() const { return now_; }
    Nanos wall() const { return utcat(now_) + walloffset_; }
    void setwall(Nanos wall) { walloffset_ = wall - utcat(now_); }
    Nanos utcat(Nanos t) const { return utc0_ + t; }
    Nanos start() const { return start_; }

    // A call of the program: its cost, the events it lets run, and what
    // was arranged for the moment it reaches. False when a signal was
    // raised in it (a wait then ends with EINTR).
    bool call();
    // Waits until `deadline` (virtual monotonic; -1: no limit) or until
    // `ready` holds, checked after each event. True when ready; false
    // at the deadline or when a signal was raised (then *signalled).
    bool waituntil(Nanos deadline, const std::function<bool()> &ready, bool *signalled);
    // A write of the program to a file of its own (for the happenings
    // that wait for the n-th write to a file): before and after it.
    void writing(int fd, bool after);

    Device *device(int fd) const;
    // Null, with errno set, when the device may not be opened: another
    // open made it exclusive and this process lacks CAP_SYS_ADMIN.
    Device *opendevice(int fd, int flags);
    void closedevice(int fd);
    // The device's settings as the program set them, for the record.
    void noteset(const termios2 &t);
    // The device's exclusive flag (TIOCEXCL), which outlives the opens
    // as on a pseudo-terminal whose far end stays, and reaches the other
    // processes of the test through the file SIMWORLD_PORT names.
    bool exclusive() const;
    void setexclusive(bool on);
    const std::string &devicepath() const { return devpath_; }

    // Closes what the program left open and writes the test's record.
    void finish();

    // Counts for the test: calls, waits, and the waits that ended late.
    std::uint64_t calls = 0, waits = 0, late = 0;

private:
    void rundue(Nanos until);
    bool check();  // the happening, if its moment came; true when a signal was raised
    bool outputholds();

    Nanos now_ = 0, start_ = 0;
    Nanos utc0_ = 0;       // true UTC at virtual time 0
    Nanos walloffset_ = 0; // the wall clock minus true UTC
    Nanos latewake_ = 0;   // each wait that ends at its deadline ends up to this much later...
    std::uint64_t lateevery_ = 1;  // ...every this many waits
    std::uint64_t seq_ = 0;
    std::map<std::pair<Nanos, std::uint64_t>, std::pair<int, std::function<void()>>> events_;
    Happening happening_;
    long writes_ = 0;
    std::size_t outseen_ = 0;
    int outfd_ = -1;
    std::string outtail_;
    std::string devpath_, statspath_, tracepath_, portpath_;
    bool exclusive_ = false;  // without a file for it
    int rootpid_ = 0;         // the process the test started; its children keep stats of their own
    dorp::CallSetup setup_;
    std::string settings_;  // the device's settings at each open and close
    FILE *trace_ = nullptr;
    std::map<int, std::unique_ptr<Device>> devices_;
    int sessions_ = 0;
    friend class Device;
};

// The world's clock as one owner's: what it schedules goes when the
// owner drops it (a call of the stand-ins, whose line is gone).
class Track : public peer::Clock {
public:
    Track(World &w, int owner) : w_(w), owner_(owner) {}
    ~Track() override { clear(); }
    void clear() { w_.drop(owner_); }
    Nanos now() const override { return w_.now(); }
    void at(Nanos when, std::function<void()> fn) override { w_.at(when, owner_, std::move(fn)); }

private:
    World &w_;
    int owner_;
};

World &world();
// Ends the test at a call the world does not model (on the device, or on
// time), naming it: the program would meet the real world there unseen.
[[noreturn]] void unmodelled(const std::string &what);
// True while the world is being made: its own calls then reach the real one.
bool building();

}  // namespace simworld
