// The BIOS serial services, INT 14h: the port number in DX, AX back.
#include "platform/dos/intr.h"
#include "platform/platform.h"

// Each wrapper sends its function number in AH and its argument in AL through one call and returns
// AX whole. The carry flag is dropped, so a caller can judge the outcome by AX alone.
static uint16_t serial(uint8_t fn, uint8_t al, uint16_t port)
{
    Regs r = {hilo(fn, al), 0, 0, port};
    int14(&r);
    return (uint16_t)r.ax;
}

uint16_t int14init(uint16_t port, uint8_t param) { return serial(0x00, param, port); }
uint16_t int14send(uint16_t port, uint8_t ch) { return serial(0x01, ch, port); }
uint16_t int14recv(uint16_t port) { return serial(0x02, 0, port); }
uint16_t int14stat(uint16_t port) { return serial(0x03, 0, port); }

uint16_t int14ctrl(uint16_t port, uint8_t write, uint8_t *mcr)
{
    // *mcr goes out in BL even when write is 0, and is overwritten from BL afterwards.
    Regs r = {hilo(0x05, write), *mcr, 0, port};
    int14(&r);
    *mcr = lo(r.bx);
    return (uint16_t)r.ax;
}
