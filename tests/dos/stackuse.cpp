// KRONSTK.COM and KRONBSTK.COM: the program with a measure of its stack.
// The free memory between the zeroed data and the stack is filled with a
// pattern before the call; after it, the part still holding the pattern is
// the room the call never reached.
#include <stdio.h>

#include "driver/driver.h"

extern char __bss_end[], __stacktop[];

enum { FILL = 0x5A, MARGIN = 64 };

int main(int argc, char **argv)
{
    char here;
    char *high = &here - MARGIN;
    for (char *p = __bss_end; p < high; p++) *p = FILL;
    int status = krondal(argc, argv);
    char *p = __bss_end;
    while (p < high && *p == FILL) p++;
    fprintf(stdout, "\nstack: %d bytes used, %d never reached\n", (int)(__stacktop - p), (int)(p - __bss_end));
    return status;
}
