// The program entry of both builds: one call of the service.
#ifndef KRONDAL_DRIVER_H
#define KRONDAL_DRIVER_H

#include <stdint.h>

// One run. Returns the exit status, the port left as found: 0 call done
// (or no connection), 1 a read timed out (hang-up done), HUPFAILED the
// hang-up could not be sent. Other ends go through pcexit (2 no such port,
// 0 a redial declined, the status of a break as pcbreak gives it) and
// pcabort (3).
enum { HUPFAILED = 4 };
int krondal(int argc, char **argv);

// Reads the command line: sets `debug` for "-d"; 1 when the usage text
// was asked for and shown. Any other word ends the program (pcabort).
int16_t cmdline(int argc, char **argv);

// Shows the configuration as read (diagnostic mode).
void cfgecho(void);

#endif
