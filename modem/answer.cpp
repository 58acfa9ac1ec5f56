// The user's answer line. From the keyboard it is read key by key, with
// the echo and the editing of DOS's own line read: that read would hold a
// break until the Enter, and then begin the line again as if none came.
#include "modem/answer.h"
#include "modem/modem.h"
#include "platform/platform.h"

enum { ANSMAX = 80 };  // characters of a line kept; more are not taken
enum { BS = 0x08, CR = '\r', CTRLZ = 0x1A };

static int keyline(void)
{
    char line[ANSMAX + 1];
    int16_t n = 0;
    for (;;) {
        brkchk();
        int16_t k = conkey();
        if (k < 0) continue;
        if (k == CR || k == CTRLZ) {
            conecho("\r\n");
            if (k == CTRLZ && n == 0) return EOF;
            return n > 0 ? (unsigned char)line[0] : '\n';
        }
        if (k == BS) {
            if (n > 0) {
                n--;
                conecho("\b \b");
            }
            continue;
        }
        if (k < ' ' || n >= ANSMAX) continue;
        line[n++] = (char)k;
        line[n] = 0;
        conecho(line + n - 1);
    }
}

// Input that is not the keyboard (a file, a device) is read at once; the
// keyboard is polled with the break in view until a key waits.
int answer1(void)
{
    for (;;) {
        brkchk();
        if (conkeys()) return keyline();
        if (conready()) break;
    }
    // DOS's own look at the keyboard can be what took a Ctrl-C (as a break,
    // the key then counted as ready).
    brkchk();
    int c = fgetc(conin());
    brkchk();
    for (int d = c; d != '\n' && d != EOF;) d = fgetc(conin());
    return c;
}
