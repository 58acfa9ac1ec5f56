// The difference file "krondal.dif": one record per call, appended.
#ifndef KRONDAL_DIFLOG_H
#define KRONDAL_DIFLOG_H

#include <stdint.h>
#include <stdio.h>

struct PrevDiff {
    int16_t yr, mon, day, hour, min, sec;
    float compdif;
    char compunit;
    float cmosdif;
    char cmosunit;
};

extern PrevDiff prevdif;  // the last whole record read at start-up
extern FILE *diffile;     // the open stream on the file, or null

int16_t rdprev(void);
void arcdif(const char *line);

#endif
