// The program entry of both builds: one call of the service.
#ifndef KRONDAL_DRIVER_H
#define KRONDAL_DRIVER_H

#include <stdint.h>

// Returns the exit status: 0 call done (or no connection), 1 a read timed
// out (hang-up done). Other ends go through pcexit/pcabort.
int krondal(int argc, char **argv);

// Shows the configuration as read (diagnostic mode).
void cfgecho(void);

// Gives the time of a line of n characters that passed the sequence check
// to the time daemon, when it ended with its marker; releases the held
// pair (*count) at the minute's end, osec being the line's second. 1 when
// the sample was given.
int16_t refline(const char *line, int16_t n, int16_t *count, int16_t osec);

#endif
