// Setting the clocks, reading them, packed BCD, and the position within a
// BIOS tick.
#ifndef KRONDAL_CLOCK_H
#define KRONDAL_CLOCK_H

#include <stdint.h>

#include "platform/platform.h"
#include "records/records.h"

void parset(const char *line);
// The CMOS clock alone (when atflag is set) from an accepted line, for a
// machine that keeps its computer clock by other means; says what became of it.
void rtcset(const char *line);
// Sets the CMOS clock to v's date and time; 1 when it then holds them.
int16_t cmosset(const ReceivedTime *v);
uint8_t tobcd(int16_t n);
int16_t frombcd(uint16_t b);
float tickfrac(void);
// tickfrac for a DOS time read while the low word of the tick count was
// ref: the share of that tick still to run, near 0 when it has run out.
float tickfrom(uint16_t ref);
// The low word of the BIOS tick count (INT 1Ah function 00h); the
// midnight flag stays for DOS.
uint16_t ticklow(void);

// The date read after a clock's time, made the date of that time's day
// when midnight fell between the date read before it and the one after.
void dossameday(const DosDate *before, DosDate *after, const DosTime *t);
void rtcsameday(const RtcDate *before, RtcDate *after, const RtcTime *t);

// Reads the DOS time, its tick's share still to run, the DOS date, then
// (with atflag) the real-time clock's time and date.
void rdclocks(ClockReading *r);
// One hundredth of a BIOS tick, in seconds: a tick is 1/18.2 s.
static const double TICKHUND = 0.000549;
// The seconds a reading adds to its DOS time: the share f (percent) of the
// tick that has run, at TICKHUND a hundredth of a tick.
double tickshare(float f);
// The real-time clock's two-digit year as years since 1900: below 80, 2000 on.
int16_t cmosyr(uint8_t bcdyear);

#endif
