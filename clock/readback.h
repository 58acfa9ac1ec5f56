// Whether a clock holds what was just set: a DOS or BIOS may accept a set
// and ignore it.
#ifndef KRONDAL_READBACK_H
#define KRONDAL_READBACK_H

#include <stdint.h>

#include "platform/platform.h"

// 1 when the DOS clock reads the date and time set, to within a tick.
int16_t dosheld(const DosDate *d, const DosTime *t);
// 1 when the CMOS clock reads the date and time set, to within a second.
int16_t cmosheld(const RtcDate *d, const RtcTime *t);
// 1 when it reads them a day behind, to within a second: the date set
// came after the chip had turned its day from the time set.
int16_t cmosdaybehind(const RtcDate *d, const RtcTime *t);

#endif
