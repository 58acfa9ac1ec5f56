// The drift-rate estimate printed inside the clock comparison when the
// configuration asks for it (wrtdif 2).
#ifndef KRONDAL_RATE_H
#define KRONDAL_RATE_H

#include <stdint.h>
#include "timecode/timecode.h"

enum { RATECOMP = 0, RATECMOS = 1 };

// Elapsed time since the previous record and the previous computer
// difference; called once per comparison, before the computer cascade.
void ratecomp(const ReceivedTime *v);
// The previous CMOS difference; called before the CMOS cascade.
void ratecmos(void);
// The rate line for one clock from the value of the stage that ended its
// comparison and that stage's unit letter ('d', 'h', 'm', 's').
void rateline(int16_t clock, float value, char unit);

#endif
