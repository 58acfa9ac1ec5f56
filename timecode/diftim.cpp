// The clock comparison: how far the computer clock and the CMOS clock are
// from the time a received line carries.
#include "clock/clock.h"
#include "config/config.h"
#include "diflog/diflog.h"
#include "platform/platform.h"
#include "timecode/compare.h"
#include "timecode/rate.h"
#include "timecode/timecode.h"

// Ticks per second.
static const double TICKS = 18.2;

// The fast or slow message of one stage; 1 when one was printed.
static int16_t tell(float value, double limit, const char *unit)
{
    FILE *out = conout();
    if (value > limit) {
        fprintf(out, "\n Computer clock fast by %.3f %s\n", value, unit);
        return 1;
    }
    if (value < -limit) {
        fprintf(out, "\n Computer clock slow by %.3f %s\n", -value, unit);
        return 1;
    }
    return 0;
}

static const char *const stunit[3] = {"days.", "hours.", "minutes."};
static const char stletter[3] = {'d', 'h', 'm'};
static const double stlimit[3] = {1.0, 2.0, 10.0};

// The days, hours and minutes stages of one clock. Returns 1 when one of
// them reported (the comparison of that clock ends there), else 0 with the
// minutes value in *m for the seconds stage. Each stage starts from the
// single-precision value the stage before stored.
static int16_t coarse(int16_t clock, float days, int16_t hour, int16_t min,
                      const ReceivedTime *v, const RateRecords *rr, float *m)
{
    float x = days;
    for (int16_t i = 0; i < 3; i++) {
        if (i == 1)
            x = (float)(24.0 * x + hour - v->hour);
        else if (i == 2)
            x = (float)(60.0 * x + min - v->min);
        if (tell(x, stlimit[i], stunit[i])) {
            if (cfg.wrtdif == 2)
                rateline(clock, x, stletter[i], rr);
            return 1;
        }
    }
    *m = x;
    return 0;
}

static void cmpcomputer(const ClockReading *r, const ReceivedTime *v, const RateRecords *rr)
{
    int16_t yr = (int16_t)(r->d.year - 1900);
    float days = (float)daydif(yr, r->d.mon, r->d.day, v->yr, v->mon, v->day);
    if (cfg.wrtdif == 2)
        ratecomp(v, rr);

    float m;
    if (coarse(RATECOMP, days, r->t.hour, r->t.min, v, rr, &m))
        return;
    float s = (float)(60.0 * m + r->t.sec - v->sec + 0.01 * r->t.hund);
    // The part of the tick that had run when DOS was read.
    s = (float)(s + tickshare(r->f));
    tell(s, 0.0, "seconds.");
    int32_t ticks = 0;
    if (s > 0)
        ticks = (int32_t)(s * TICKS);
    else if (s < 0)
        ticks = (int32_t)(s * -TICKS);
    FILE *out = conout();
    if (ticks == 0)
        fprintf(out, "\nClocks agree to within 1 computer clock tick.\n");
    else
        fprintf(out, "\nDifference is %d computer clock tick(s). \n", (int)ticks);
    if (cfg.wrtdif == 2)
        rateline(RATECOMP, s, 's', rr);
}

static void cmpcmos(const ClockReading *r, const ReceivedTime *v, const RateRecords *rr)
{
    FILE *out = conout();
    fprintf(out, "\n\nCompare time of CMOS (Battery-run) Clock with VELM.\n");
    int16_t hour = frombcd(r->rt.hour);
    int16_t min = frombcd(r->rt.min);
    int16_t sec = frombcd(r->rt.sec);
    int16_t yr = cmosyr(r->rd.year);
    int16_t mon = frombcd(r->rd.mon);
    int16_t day = frombcd(r->rd.day);
    fprintf(out, "\nCMOS time= %2.2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", yr % 100, mon, day, hour, min, sec);
    fprintf(out, "\nVELM time= %2.2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", v->yr % 100, v->mon, v->day, v->hour,
            v->min, v->sec);
    float days = (float)daydif(yr, mon, day, v->yr, v->mon, v->day);
    if (cfg.wrtdif == 2)
        ratecmos(rr);

    float m;
    if (coarse(RATECMOS, days, hour, min, v, rr, &m))
        return;
    float s = (float)(60.0 * m + sec - v->sec);
    if (!tell(s, 0.0, "seconds."))
        fprintf(out, "\n Time agrees to within 1 second.\n");
    if (cfg.wrtdif == 2)
        rateline(RATECMOS, s, 's', rr);
}

void cmpclocks(const char *line, const ClockReading *r)
{
    ReceivedTime v = dectim(line, DECCLOCK);
    FILE *out = conout();
    fprintf(out, "\n Computer time= %2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.%2.2d", (r->d.year - 1900) % 100, r->d.mon,
            r->d.day, r->t.hour, r->t.min, r->t.sec, r->t.hund);
    fprintf(out, "\n VELM time    = %2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d.00", v.yr % 100, v.mon, v.day, v.hour,
            v.min, v.sec);
    RateRecords rr = {&prevdif, clkset, nowok ? &nowdif : 0};
    cmpcomputer(r, &v, &rr);
    // A clock that could not be read is not compared, nor given a rate.
    if (cfg.atflag != 0 && r->rtcfail)
        fprintf(out, "\n CMOS clock could not be read.");
    else if (cfg.atflag != 0)
        cmpcmos(r, &v, &rr);
}

// Every clock is read before the line is decoded or anything printed.
void diftim(const char *line)
{
    ClockReading r;
    rdclocks(&r);
    cmpclocks(line, &r);
    // What the set left is the difference the next call's rate starts from.
    if (clkset && nowok)
        arcset(line, &r, 0.0);
}
