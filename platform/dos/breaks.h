// The interrupt vectors the program takes over: INT 24h (critical errors)
// from the start, INT 1Bh and 23h (Ctrl-Break, Ctrl-C) from pcbrkon on.
// Every end of the program puts them back.
#ifndef KRONDAL_DOS_BREAKS_H
#define KRONDAL_DOS_BREAKS_H

void crithook(void);
void vecback(void);
// A Ctrl-C that the program took from the keyboard itself: the break.
void brknote(void);

#endif
