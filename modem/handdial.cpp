// A dial text starting with "m" means the user dials: the program then
// sends the modem nothing, neither to dial nor to hang up.
#include "modem/modem.h"

#include "config/config.h"

int16_t handdial(void)
{
    char mode = cfg.telnum[3];
    return mode == 'm' || mode == 'M';
}
