// The drift-rate estimate: the difference measured now against the one of
// the previous record, over the days between the two. The previous record
// is the last difference known: after a set, what the set left. When this
// call has set the clocks, "now" is this call's record, made before the
// set: the comparison sees only what the set left.
#include "config/config.h"
#include "platform/platform.h"
#include "timecode/rate.h"
#include "timecode/timecode.h"

// Held from the preparations to the rate lines of one comparison. A
// previous difference with no known unit, or no elapsed time, gives no
// rate line rather than a made-up one.
static float elapsed PCDATA = 0;   // days since the previous record
static float prevsec[2] PCDATA = {0, 0};  // previous difference in seconds, per clock
static int16_t prevok[2] PCDATA = {0, 0};  // 1: prevsec holds a value

// Seconds per unit of a difference; 0 for a letter that names no unit.
static double unitsec(char unit)
{
    switch (unit) {
    case 'd':
        return 86400.0;
    case 'h':
        return 3600.0;
    case 'm':
        return 60.0;
    case 's':
        return 1.0;
    }
    return 0.0;
}

// Returns 0 when the unit letter is unknown.
static int16_t setprev(int16_t clock, float dif, char unit)
{
    double f = unitsec(unit);
    prevok[clock] = f != 0.0;
    prevsec[clock] = prevok[clock] ? (float)(dif * f) : 0.0f;
    return prevok[clock];
}

void ratecomp(const ReceivedTime *v, const RateRecords *rr)
{
    FILE *out = conout();
    const PrevDiff *prev = rr->prev;
    ReceivedTime at = *v;
    if (rr->set && rr->now) {
        at.yr = rr->now->yr;
        at.mon = rr->now->mon;
        at.day = rr->now->day;
        at.hour = rr->now->hour;
        at.min = rr->now->min;
        at.sec = rr->now->sec;
    }
    float e = (float)daydif(at.yr, at.mon, at.day, prev->yr, prev->mon, prev->day);
    double t = (at.hour - prev->hour) / 24.0;
    t += (at.min - prev->min) / 1440.0;
    t += (at.sec - prev->sec) / 86400.0;
    elapsed = (float)(t + e);
    if (cfg.debug == 1)
        fprintf(out, "\n time since last comparison=%f", elapsed);

    prevok[RATECMOS] = 0;
    if (!setprev(RATECOMP, prev->compdif, prev->compunit))
        fprintf(out, "\n Units of difference= %c, not d,h,m,s.", prev->compunit);
    if (cfg.debug == 1)
        fprintf(out, "\n previous difference= %f sec.", prevsec[RATECOMP]);
}

void ratecmos(const RateRecords *rr)
{
    if (!setprev(RATECMOS, rr->prev->cmosdif, rr->prev->cmosunit))
        fprintf(conout(), "\n units of difference=%c, not d,h,m,s.", rr->prev->cmosunit);
}

void rateline(int16_t clock, float value, char unit, const RateRecords *rr)
{
    if (clock != RATECOMP && clock != RATECMOS)
        return;
    if (!prevok[clock] || elapsed == 0.0f)
        return;
    if (rr->set) {
        if (!rr->now)
            return;
        value = clock == RATECOMP ? rr->now->compdif : rr->now->cmosdif;
        unit = clock == RATECOMP ? rr->now->compunit : rr->now->cmosunit;
        // A clock this call's record could not read has no rate.
        if (unitsec(unit) == 0.0)
            return;
    }
    float rate = (float)((value * unitsec(unit) - prevsec[clock]) / elapsed);
    fprintf(conout(), "\n Approximate rate offset= %.3f sec/day.\n", rate);
}
