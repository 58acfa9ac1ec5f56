// A line that passed the sequence check, as a time daemon's sample in place
// of the clock set: its marker's second in UTC, as the service sent it.
#include "driver/refline.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

int16_t refline(const char *line, int16_t n, int16_t *count, int16_t osec)
{
    // The sample's receive time is the last character's arrival: without
    // its marker the line stands for no second. A line in sequence whose
    // time code does not read whole stands for none either.
    int16_t marked = n > 0 && (line[n - 1] == '*' || line[n - 1] == '#') && hascode(line);
    int16_t leap;
    ReceivedTime v = utctim(line, &leap);
    RefTime t;
    t.year = (uint16_t)(v.yr + 1900);
    t.mon = (uint8_t)v.mon;
    t.day = (uint8_t)v.day;
    t.hour = (uint8_t)v.hour;
    t.min = (uint8_t)v.min;
    t.sec = (uint8_t)v.sec;
    t.leap = (uint8_t)leap;
    int16_t given = marked ? refsample(&t) : 0;
    // The sequence goes on from this line, but not across the minute: from
    // second 58 on the next line starts a pair of its own, as a first line
    // there does, so the turn of the minute is no sequence error.
    if (osec >= 58)
        *count = 0;
    return given;
}
