// Time-code lines: decoding to local time, the day count, the sequence
// check and the clock comparison.
#ifndef KRONDAL_TIMECODE_H
#define KRONDAL_TIMECODE_H

#include <stdint.h>

#include "records/records.h"

enum { DECCLOCK = 0, DECLOG = 1 };  // dectim variants: parset/diftim, arcdif

ReceivedTime dectim(const char *line, int16_t variant);
// dectim, and in *dshour the hours of daylight saving it added to
// standard time (0 or 1): the local time is utcdif + *dshour hours from UTC.
ReceivedTime dectimds(const char *line, int16_t variant, int16_t *dshour);
// 1 when the line holds a time code: its stretch converts whole, with the
// date and time in their ranges.
int16_t hascode(const char *line);
// The date a day on, into the next month and year (leap years by yr % 4).
void nextday(ReceivedTime *r);
// Days from date 2 to date 1.
int16_t daydif(int16_t y1, int16_t m1, int16_t d1, int16_t y2, int16_t m2, int16_t d2);

enum { OLINELEN = 26 };
// The service's line interval in seconds at the line's speed: two at
// 300 bit/s, else one.
int16_t lineint(int16_t spd);
// interval: the seconds from one line to the next (lineint).
int16_t seqchk(const char *line, int16_t *count, int16_t *osec, char *oline, int16_t interval);

void diftim(const char *line);

// The line's time as received, in UTC (the hour too), the century as the
// clock setting takes it; *leap gets the line's leap-second flag, 0 when
// it carries none.
ReceivedTime utctim(const char *line, int16_t *leap);

#endif
