// The calendar of the records' dates: the month tables, the day count
// between two dates and the day after a received time's date, for the
// time-code, clock and difference-file subsystems alike. Every year
// divisible by 4 is a leap year.
#ifndef KRONDAL_CALENDAR_H
#define KRONDAL_CALENDAR_H

#include <stdint.h>

#include "records/records.h"

extern const int16_t mdays[13];    // days in month, index 1..12
extern const int16_t mbefore[13];  // days before month in a common year

// A month as a table index: months outside 1..12 come from lines or clocks
// that hold no valid date and are clamped so that no lookup leaves a table.
int16_t monidx(int16_t mon);

// The date a day on, into the next month and year (leap years by yr % 4).
void nextday(ReceivedTime *r);
// Days from date 2 to date 1.
int16_t daydif(int16_t y1, int16_t m1, int16_t d1, int16_t y2, int16_t m2, int16_t d2);

#endif
