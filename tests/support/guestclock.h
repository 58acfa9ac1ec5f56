// Whether FreeDOS's clock kept up with QEMU's CMOS clock over a session,
// from the difference records the program wrote in it.
#pragma once

#include <cstdio>
#include <string>

#include "tests/support/call_fixture.h"

namespace freedos {

// QEMU's PC keeps its CMOS clock by the host's clock, FreeDOS its own by
// the timer's ticks, which a QEMU that gets too little of the processor
// loses: the DOS clock then falls behind the CMOS clock where no program
// sets either, which no program can make it do, and the calls tell nothing
// of the program. The records read the CMOS clock to its whole second, and
// FreeDOS takes the CMOS clock's whole second as it boots: up to a second
// each, so more than kGuestSlack is a clock that fell behind.
constexpr double kGuestSlack = 2.0;

// How far the DOS clock fell behind the CMOS clock from record `from` to
// record `to`, as the reason its test is not judged ("" when not by more
// than kGuestSlack, or when a record gives a clock in other units than
// seconds). `load`: the machine's load average, to say how busy it was.
inline std::string guestbehind(const calltest::Record &from, const calltest::Record &to, const std::string &load)
{
    if (from.compunit != 's' || from.cmosunit != 's' || to.compunit != 's' || to.cmosunit != 's') return "";
    double lost = (from.comp - from.cmos) - (to.comp - to.cmos);
    if (!(lost > kGuestSlack)) return "";
    char text[200];
    std::snprintf(text, sizeof text,
                  "FreeDOS's clock fell %.1f s behind QEMU's CMOS clock in %.0f s (load average %s): the machine was "
                  "too busy for QEMU, not judged",
                  lost, to.time - from.time, load.c_str());
    return text;
}

}  // namespace freedos
