// The program entry of both builds: one call of the service.
#ifndef KRONDAL_DRIVER_H
#define KRONDAL_DRIVER_H

// Returns the exit status: 0 call done (or no connection), 1 a read timed
// out (hang-up done). Other ends go through pcexit/pcabort.
int krondal(int argc, char **argv);

// Shows the configuration as read (diagnostic mode).
void cfgecho(void);

#endif
