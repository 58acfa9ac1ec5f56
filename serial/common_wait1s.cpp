// About one second: 18 changes of the DOS time's hundredths, which change
// at each BIOS tick, so 17 to 18 ticks depending on where the first falls.
#include "platform/platform.h"
#include "serial/port.h"
#include "serial/serial.h"

enum { WAITCHANGES = 18 };

void wait1s(void)
{
    DosTime t;
    dosgettime(&t);
    uint8_t last = t.hund;
    int16_t changes = 0;
    while (changes < WAITCHANGES) {
        dosgettime(&t);
        if (t.hund != last) {
            if (brkcut()) return;
            changes++;
            last = t.hund;
        }
    }
}
