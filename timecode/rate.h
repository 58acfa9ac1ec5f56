// The drift-rate estimate printed inside the clock comparison when the
// configuration asks for it (wrtdif 2).
#ifndef KRONDAL_RATE_H
#define KRONDAL_RATE_H

#include <stdint.h>
#include "records/records.h"

enum { RATECOMP = 0, RATECMOS = 1 };

// What a rate is worked from: the previous record; and whether this call
// set the clocks after its own record, with that record (null when it has
// none).
struct RateRecords {
    const PrevDiff *prev;
    int16_t set;
    const PrevDiff *now;
};

// Elapsed time since the previous record and the previous computer
// difference; called once per comparison, before the computer cascade.
void ratecomp(const ReceivedTime *v, const RateRecords *rr);
// The previous CMOS difference; called before the CMOS cascade.
void ratecmos(const RateRecords *rr);
// The rate line for one clock from the value of the stage that ended its
// comparison and that stage's unit letter ('d', 'h', 'm', 's').
void rateline(int16_t clock, float value, char unit, const RateRecords *rr);

#endif
