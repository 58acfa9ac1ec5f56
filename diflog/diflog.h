// The difference file "krondal.dif": one record per call, appended, and a
// second one after a set.
#ifndef KRONDAL_DIFLOG_H
#define KRONDAL_DIFLOG_H

#include <stdint.h>
#include <stdio.h>

#include "records/records.h"

extern PrevDiff prevdif;  // the last whole record read at start-up
extern FILE *diffile;     // the open stream on the file, or null

// This call's record as arcdif wrote it, read back as rdprev reads one
// (the year widened); nowok is 1 when there is one.
extern PrevDiff nowdif;
extern int16_t nowok;
// 1 once the clocks have been set after this call's record. The rate
// then compares the differences of that record, measured before the set,
// and what the set left goes to the file as a record of its own.
extern int16_t clkset;
// 1 once arcset has put what the set left on file.
extern int16_t setkept;

// The last whole record into prevdif: 1 when there is one. diffile is
// then the stream for this call's record, open at the file's end, or null
// when the file could not be opened for writing (it may be read-only,
// or not be there).
int16_t rdprev(void);
void arcdif(const char *line);
// After a set: the differences of the clocks k from the line, as a record
// with the time of this call's record, k having been read `late` seconds
// after the line's marker. A set is then two records of one time, the
// difference before it and what it left; the last record is always the
// last difference known.
void arcset(const char *line, const ClockReading *k, double late);

// One record read from s with the reader's formats: 1 when all ten fields
// converted, then *used is the count of characters taken. The year is as
// written.
int16_t scanrec(const char *s, PrevDiff *p, int *used);
// A record's two-digit year as years since 1900: 0 to 79 are 2000 to 2079.
int16_t difyear(int16_t yy);

#endif
