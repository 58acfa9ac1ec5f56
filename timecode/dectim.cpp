// Decoding a time-code line into local civil time.
#include <string.h>

#include "config/config.h"
#include "timecode/tcdata.h"
#include "timecode/timecode.h"

// The first '-' of a date: another '-' three characters on.
static int16_t datedash(const char *p)
{
    return p && p[1] && p[2] && p[3] == '-';
}

int16_t tcstart(const char *line)
{
    const char *dash = strchr(line, '-');
    // A line that ran on into the next one (its marker was lost) holds two
    // dates; its marker ends the last, so that is the time it carries.
    if (datedash(dash))
        for (const char *p = strchr(dash + 1, '-'); p; p = strchr(p + 1, '-'))
            if (datedash(p))
                dash = p;
    if (dash == 0 || dash - line < 2)
        return 0;
    return (int16_t)(dash - line - 2);
}

static int16_t isspc(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%Nd" conversion (width 0: no limit) at *s. Leaves *s after what was
// taken and returns 1, or returns 0 when no digit stands there. Magnitudes
// are held at 9999 so that no line, however long its digit run, overflows.
static int16_t scanint(const char **s, int16_t width, int16_t *val)
{
    const char *p = *s;
    int16_t neg = 0, used = 0, digits = 0;
    int32_t n = 0;
    while (isspc(*p))
        p++;
    if (*p == '-' || *p == '+') {
        neg = *p == '-';
        p++;
        used++;
    }
    while (*p >= '0' && *p <= '9' && (width == 0 || used < width)) {
        n = n * 10 + (*p - '0');
        if (n > 9999)
            n = 9999;
        p++;
        used++;
        digits++;
    }
    if (digits == 0)
        return 0;
    *val = (int16_t)(neg ? -n : n);
    *s = p;
    return 1;
}

static int16_t scanchar(const char **s, char c)
{
    if (**s != c)
        return 0;
    (*s)++;
    return 1;
}

static void skipblank(const char **s)
{
    while (isspc(**s))
        (*s)++;
}

// "%2d-%2d-%2d %2d:%2d:%2d %d": what stands before each field.
static const char seps[7] = {0, '-', '-', ' ', ':', ':', ' '};

// Fields after the first that fails to convert keep their 0. Returns the
// number of fields converted.
// *s is left after the last field converted.
static int16_t scanat(const char **s, int16_t f[7])
{
    for (int16_t i = 0; i < 7; i++) {
        if (seps[i] == ' ')
            skipblank(s);
        else if (seps[i] != 0 && !scanchar(s, seps[i]))
            return i;
        if (!scanint(s, i < 6 ? 2 : 0, &f[i]))
            return i;
    }
    return 7;
}

static int16_t scanline(const char *s, int16_t f[7])
{
    return scanat(&s, f);
}

// What the modem says once the line has dropped ("NO CARRIER", the echo
// of the program's own echo) or a line damaged on the way holds no time
// code; decoded, it would make a date and time out of nothing.
int16_t hascode(const char *line)
{
    int16_t f[7] = {0, 0, 0, 0, 0, 0, 0};
    if (scanline(line + tcstart(line), f) < 7)
        return 0;
    // Second 60 is a leap second.
    static const int16_t lo[6] = {0, 1, 1, 0, 0, 0};
    static const int16_t hi[6] = {99, 12, 31, 23, 59, 60};
    for (int16_t i = 0; i < 6; i++)
        if (f[i] < lo[i] || f[i] > hi[i])
            return 0;
    return 1;
}

// When the UTC difference and the daylight-saving hour have taken the hour
// out of 0..23, the date moves one day back (here) or on (below), into the
// month and year before or after.
static void rollback(ReceivedTime *r, int16_t *code, const int16_t *days)
{
    r->hour += 24;
    r->day -= 1;
    *code += 1;
    if (r->day < 1) {
        r->mon -= 1;
        if (r->mon < 1) {
            r->mon = 12;
            r->yr -= 1;
        }
        r->day = days[monidx(r->mon)];
    }
}

static void rollforward(ReceivedTime *r, int16_t *code)
{
    r->hour -= 24;
    *code -= 1;
    nextday(r);
}

// Code 1 (the autumn change) adds the hour at local standard hours below 1,
// on the change day and on the evening before it, in both variants: the
// clock goes back at 02:00 daylight time, which is 01:00 standard time.
ReceivedTime dectim(const char *line, int16_t variant)
{
    int16_t dshour;
    return dectimds(line, variant, &dshour);
}

ReceivedTime dectimds(const char *line, int16_t variant, int16_t *dshour)
{
    int16_t f[7] = {0, 0, 0, 0, 0, 0, 0};
    scanline(line + tcstart(line), f);

    ReceivedTime r;
    r.yr = f[0];
    r.mon = f[1];
    r.day = f[2];
    r.hour = f[3];
    r.min = f[4];
    r.sec = f[5];
    int16_t code = f[6];

    if (r.yr < (variant == DECLOG ? 90 : 80))
        r.yr += 100;
    if (code == 0)
        code = 100;

    int16_t days[13];
    memcpy(days, mdays, sizeof days);
    if (r.yr % 4 == 0)
        days[2] = 29;

    r.hour = (int16_t)(r.hour + cfg.utcdif);
    int16_t added = 0;
    if (cfg.dsflag != 0) {
        if ((code >= 2 && code <= 50) || (code == 1 && r.hour < 1)) {
            r.hour += 1;
            added = 1;
        }
    }
    if (r.hour < 0)
        rollback(&r, &code, days);
    if (r.hour > 23)
        rollforward(&r, &code);

    if (cfg.dsflag != 0 && !added) {
        if (code == 51 && r.hour >= 2) {
            r.hour += 1;
            added = 1;
        }
        if (code == 1 && r.hour < 1) {
            r.hour += 1;
            added = 1;
        }
        if (r.hour == 24)
            rollforward(&r, &code);
    }
    *dshour = added;
    return r;
}

// The service's lines carry a leap-second flag after the daylight-saving
// code: one digit standing alone, 1 when a second is added at the end of
// the month, 2 when one is dropped. Anything else there is no flag.
ReceivedTime utctim(const char *line, int16_t *leap)
{
    int16_t f[7] = {0, 0, 0, 0, 0, 0, 0};
    const char *s = line + tcstart(line);
    *leap = 0;
    if (scanat(&s, f) == 7 && isspc(s[0]) && s[1] != 0) {
        skipblank(&s);
        if (s[0] >= '0' && s[0] <= '2' && (s[1] == 0 || isspc(s[1])))
            *leap = (int16_t)(s[0] - '0');
    }
    ReceivedTime r;
    r.yr = (int16_t)(f[0] < 80 ? f[0] + 100 : f[0]);
    r.mon = f[1];
    r.day = f[2];
    r.hour = f[3];
    r.min = f[4];
    r.sec = f[5];
    return r;
}
