// Setting the clocks, reading them, packed BCD, and the position within a
// BIOS tick.
#ifndef KRONDAL_CLOCK_H
#define KRONDAL_CLOCK_H

#include <stdint.h>

#include "platform/platform.h"
#include "records/records.h"

// 1 when a clock (the computer's or the CMOS) was set.
int16_t parset(const char *line);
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
// *whole and *end, unless null, get the polls of the whole tick it
// measured and the low word of the tick begun as it returns.
float tickfrom(uint16_t ref, int32_t *whole, uint16_t *end);
// The low word of the BIOS tick count (INT 1Ah function 00h); the
// midnight flag stays for DOS.
uint16_t ticklow(void);
// Ticks from one reading of that low word to a later one, under 176 ticks
// (9.6 s) on, also across midnight, where the count starts again at 0.
uint16_t tickspan(uint16_t from, uint16_t to);
// Polls the tick count this many times, each poll as long as one of
// tickfrom's: a wait measured in its polls.
void tickwait(int32_t polls);

// When a line's on-time marker reached the port: in BIOS tick `tick` (the
// count's low word), with `share` percent of that tick still to run.
struct MarkTime {
    uint16_t tick;
    float share;
    int32_t whole;  // polls of a whole tick, measured with it; 0 when not
};
// The marker of the line just read, `ref` being the tick count's low word
// taken as the read ended. Measured at once, as tickfrac does, unless the
// machine noted the arrival itself; when ticks have passed since the read,
// the marker is taken to have come halfway through its tick.
void marktime(MarkTime *m, uint16_t ref);
// 1 when marker b came `interval` seconds after marker a, to within the
// slack of a line that was read in time: markers that waited for a held-up
// program come closer together or further apart.
int16_t markint(const MarkTime *a, const MarkTime *b, int16_t interval);
// The DOS date and time to set for marker m of a line of local time v, and
// the moment: returns at that moment, within the tick after an edge. The
// clock then counts its ticks from the received time as closely as whole
// ticks allow, on a DOS that keeps only the tick count (the phase of its
// tick is the timer's), and holds it exactly on a clock that takes the time
// given.
void markset(const MarkTime *m, const ReceivedTime *v, DosDate *d, DosTime *t);
// parset for a line whose marker came at m; 1 when a clock was set.
int16_t parsetat(const char *line, const MarkTime *m);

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
