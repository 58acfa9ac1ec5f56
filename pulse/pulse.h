// The time-mark pulse on data line D0 of LPT1.
#ifndef KRONDAL_PULSE_H
#define KRONDAL_PULSE_H

void lpcheck(void);  // the printer-port test, last step of cominit
void lppulse(void);

#endif
