// The Linux host as the PC the program runs on: its parts, built from the
// hardware map of the environment at the first platform call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/dosclock.h"
#include "platform/host/lpt.h"
#include "platform/host/rtc.h"
#include "platform/host/serialdev.h"
#include "platform/host/settings.h"
#include "platform/host/timebase.h"
#include "platform/host/uart.h"
#include "platform/host/zone.h"
#include "platform/pc.h"

namespace host {

using pc::kComBase;
using pc::kLptBase;

struct Machine {
    explicit Machine(const Settings &s);

    // The wait of a status read that found nothing new: until a serial
    // device has a character for the program, or the next boundary of the
    // grid of `slices` slices a tick, whichever comes first.
    void idle(std::int64_t slices);
    std::uint64_t waits = 0;  // idle() calls so far
    // A status read of a poll loop on `dev` (null: the port is not there),
    // with the line status in bits `lsrshift` up of what `read` gives. One
    // that shows the same as the read before, with nothing taken or sent
    // in between, found nothing new and waits before it reads again.
    int poll(StatusPoll &p, SerialDevice *dev, const std::function<int()> &read, int lsrshift);
    std::uint64_t tickreads = 0;  // reads of the tick count or DOS time so far
    std::int64_t tick() const { return grid.tickat(monotonow()); }

    Settings settings;
    TickGrid grid;
    DosClock dos;
    Rtc rtc;
    ZoneGuard zone;
    std::unique_ptr<SerialDevice> com[4];
    std::unique_ptr<Uart> uart[4];
    Lpt lpt;

    // What the tick reads returned last, to tell "nothing new", the
    // moment they stand for and when they returned, and the waits there
    // had been by then, to tell a read polled alone.
    struct Lone {
        std::int64_t tick = -1;
        Nanos at = 0, back = 0;  // and when the program had it
        std::uint64_t waits = 0;
    };
    Lone lasttick, lastdostick;
    StatusPoll int14poll[4];
};

Machine &machine();
// Builds the machine now and tells what keeps it from running (empty when
// nothing does), for the program's entry to report before it starts.
std::string startup();
// Forgets the machine, closing its devices: the next platform call builds
// it again from the environment. For tests.
void reset();

}  // namespace host
