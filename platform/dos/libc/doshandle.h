// The DOS handle calls of INT 21h that the streams use. Each returns the
// carry flag: 0 success, 1 failure (then *ax, where there is one, holds
// DOS's error code).
#ifndef KRONDAL_DOS_DOSHANDLE_H
#define KRONDAL_DOS_DOSHANDLE_H

#include <stdint.h>

// Set by the platform's critical-error handler when DOS met one (a disk
// write protected, full or not ready) during a call: the call failed.
extern "C" volatile uint8_t critical;

// Access codes of function 3Dh.
const uint8_t kRead = 0, kWrite = 1, kReadWrite = 2;

uint8_t hopen(const char *name, uint8_t access, uint16_t *ax);  // 3Dh; *ax: the handle
uint8_t hcreate(const char *name, uint16_t *ax);                // 3Ch, a plain file; *ax: the handle
uint8_t hclose(uint16_t h);                                     // 3Eh
uint8_t hread(uint16_t h, void *buf, uint16_t n, uint16_t *ax); // 3Fh; *ax: bytes read
// 40h; *ax: bytes written. Writing 0 bytes cuts the file at the handle's
// place, so n must not be 0 unless that is meant.
uint8_t hwrite(uint16_t h, const void *buf, uint16_t n, uint16_t *ax);
// 42h, whence 0 start, 1 here, 2 end; *pos: the new place (DX:AX).
uint8_t hseek(uint16_t h, uint8_t whence, int32_t off, uint32_t *pos);

#endif
