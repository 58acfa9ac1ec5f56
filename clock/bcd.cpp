// Packed BCD, the number format of the real-time clock's registers.
#include "clock/clock.h"

uint8_t tobcd(int16_t n)
{
    int16_t q = n / 10;
    int16_t r = n - 10 * q;
    return (uint8_t)(16 * q + r);
}

int16_t frombcd(uint16_t b)
{
    return (int16_t)((b >> 4) * 10 + (b & 0x0F));
}
