// Ctrl-Break, Ctrl-C and critical errors. The handlers only take note: the
// program ends a call itself (pcbreak), and a disk that fails (write
// protected, full, not ready) fails the file call that met it, never asks
// "Abort, Retry, Fail?" in the middle of a call.
#include <stdint.h>

#include "platform/dos/breaks.h"
#include "platform/dos/intr.h"
#include "platform/dos/libc/doshandle.h"
#include "platform/platform.h"

extern "C" {
volatile uint8_t brkhit = 0;      // Ctrl-Break or Ctrl-C seen
volatile uint8_t critical = 0;    // a critical error met in the current DOS call
volatile uint8_t critanswer = 0;  // AL back to DOS: 3 fail (DOS 3.1 on), 0 ignore
}

// In plain 16-bit code: the handlers return with IRET's 16-bit frame.
asm(".pushsection .text.brkvec,\"ax\"\n"
    ".code16\n"
    "brk_hit:\n"
    "    movb $1, %cs:brkhit\n"
    "    iretw\n"
    "brk_crit:\n"
    "    movb $1, %cs:critical\n"
    "    movb %cs:critanswer, %al\n"
    "    iretw\n"
    ".code16gcc\n"
    ".popsection\n");

enum { VBREAK = 0x1B, VCTRLC = 0x23, VCRIT = 0x24 };

struct Vector {
    uint8_t n;
    uint8_t hooked;
    uint16_t off, seg;  // as found
};
static Vector vecs[3] = {{VBREAK, 0, 0, 0}, {VCTRLC, 0, 0, 0}, {VCRIT, 0, 0, 0}};

// INT 21h function 35h: the vector's ES:BX; ES is the compiler's and goes back.
static void getvec(Vector *v)
{
    uint32_t ax = 0x3500 | v->n, bx = 0, es = 0;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %%cx\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(bx), "=c"(es)
                 :
                 : "edx", "esi", "edi", "memory");
    v->off = (uint16_t)bx;
    v->seg = (uint16_t)es;
}

// Function 25h: DS:DX, DS borrowed for the call.
static void setvec(uint8_t n, uint16_t off, uint16_t seg)
{
    uint32_t ax = 0x2500 | n, dx = off, ds = seg;
    asm volatile("pushw %%ds\n\t"
                 "movw %%bx, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 : "+a"(ax), "+d"(dx), "+b"(ds)
                 :
                 : "ecx", "esi", "edi", "memory");
}

static uint16_t codeseg(void)
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

static void hook(Vector *v, void (*handler)(void))
{
    getvec(v);
    setvec(v->n, (uint16_t)(uint32_t)handler, codeseg());
    v->hooked = 1;
}

extern "C" void brk_hit(void);
extern "C" void brk_crit(void);

void crithook(void)
{
    Regs r = {0x3000, 0, 0, 0};
    int21(&r);
    uint8_t major = lo(r.ax), minor = hi(r.ax);
    critanswer = major > 3 || (major == 3 && minor >= 10) ? 3 : 0;
    hook(&vecs[2], brk_crit);
}

void vecback(void)
{
    for (Vector &v : vecs)
        if (v.hooked) {
            setvec(v.n, v.off, v.seg);
            v.hooked = 0;
        }
}

void pcbrkon(void)
{
    hook(&vecs[0], brk_hit);
    hook(&vecs[1], brk_hit);
}

void brknote(void) { brkhit = 1; }

// Ctrl-Break comes through INT 1Bh at once; Ctrl-C waits in the keyboard
// buffer for DOS, which looks only at console calls: it is taken here.
int16_t pcbreak(void)
{
    if (!brkhit) {
        uint32_t ax = 0x0100;
        uint8_t none;
        asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "ebx", "ecx", "edx", "esi", "edi", "memory");
        if (!none && (ax & 0xFF) == 0x03) {
            ax = 0;
            asm volatile("int $0x16" : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "memory");
            brkhit = 1;
        }
    }
    return brkhit ? 130 : 0;
}
