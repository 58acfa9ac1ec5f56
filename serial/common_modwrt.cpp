// Writing a string to the modem, character by character.
#include "platform/platform.h"
#include "serial/port.h"
#include "serial/serial.h"

// A count of status polls, not a time: the last one ends the attempt
// whatever it shows.
enum { WRTPOLLS = 20000 };

void modwrt(const char *s)
{
    for (; *s; s++) {
        int16_t polls = 0;
        for (;;) {
            uint8_t lsr = portlsr();
            if (++polls >= WRTPOLLS) {
                fprintf(conout(), "\n Write failed. Modem not ready.");
                return;
            }
            if (lsr & LSR_THRE) break;
        }
        portput((uint8_t)*s);
    }
}
