// Whether a clock holds what was just set: a DOS or BIOS may accept a set
// and ignore it.
#ifndef KRONDAL_READBACK_H
#define KRONDAL_READBACK_H

#include <stdint.h>

#include "platform/platform.h"

// 1 when the DOS clock reads the date and time set, to within a tick.
int16_t dosheld(const DosDate *d, const DosTime *t);
// The CMOS clock as read before a set.
struct CmosReading {
    RtcDate d;
    RtcTime t;
    int16_t ok;  // 0: it could not be read
};
// Reads it; 1 when it could be read.
int16_t cmosread(CmosReading *r);
// 1 when the CMOS clock reads the date and time set: the second set, or
// the next one when its second has turned since `before` (its reading
// before the set; null when none was taken). The next second with no turn
// is a chip that ignored the set.
int16_t cmosheld(const RtcDate *d, const RtcTime *t, const CmosReading *before);
// 1 when it reads them a day behind (the second set or the next): the date set
// came after the chip had turned its day from the time set.
int16_t cmosdaybehind(const RtcDate *d, const RtcTime *t);

#endif
