// The two ends of a program. Both let the streams write out what they
// hold before DOS function 4Ch ends the program with its status.
#include "platform/dos/breaks.h"
#include "platform/dos/intr.h"
#include "platform/dos/libc/rt.h"
#include "platform/platform.h"

[[noreturn]] static void quit(int status)
{
    vecback();  // DOS puts back 23h and 24h itself, but never 1Bh
    Regs r = {hilo(0x4C, (uint8_t)status), 0, 0, 0};
    int21(&r);
    __builtin_unreachable();
}

void pcexit(int status)
{
    rtflush();
    quit(status);
}

// Straight to handle 2, past the stream's text mode, so the CR LF is
// written as it is.
void pcabort(void)
{
    static const char msg[] = "Abnormal program termination\r\n";
    rtflush();
    Regs r = {0x4000, 2, sizeof msg - 1, (uint32_t)msg};
    int21(&r);
    quit(3);
}
