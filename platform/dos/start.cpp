// The start of a .COM program. DOS loads the image at offset 100h of a
// segment that begins with the program segment prefix (PSP) and enters it
// with CS = DS = ES = SS = that segment. The program is given its whole
// 64 KiB segment: code and data at the bottom, the stack at the top.
#include <stdint.h>

#include "platform/dos/breaks.h"
#include "platform/platform.h"

int main(int argc, char **argv);

// From the linker script: the zeroed data, and where the stack starts.
extern char __bss_start[], __bss_end[], __stacktop[];

enum { ARGMAX = 64 };  // a tail of 127 characters holds no more words

static char tail[128];
static char *args[ARGMAX + 2];
static char noname[] = "";

// The command tail: its length at PSP:80h, the text from 81h ended by CR.
// It is copied out first, as DOS uses the same place for file searches.
static int argsplit(void)
{
    const volatile uint8_t *psp = (const volatile uint8_t *)0x80;
    int len = psp[0] < sizeof tail ? psp[0] : (int)sizeof tail - 1;
    int n = 0;
    while (n < len && psp[1 + n] != '\r') {
        tail[n] = (char)psp[1 + n];
        n++;
    }
    tail[n] = 0;

    int argc = 0;
    args[argc++] = noname;
    for (char *p = tail; *p;) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p) break;
        if (argc <= ARGMAX) args[argc++] = p;
        while (*p && *p != ' ' && *p != '\t') p++;
    }
    args[argc] = 0;
    return argc;
}

extern "C" [[noreturn]] void startup(void)
{
    int argc = argsplit();
    crithook();
    pcexit(main(argc, args));
}

// A test build can play an older processor: CPUFORCE=86 makes the FLAGS
// test see an 8086, CPUFORCE=286 a 286.
#if defined(CPUFORCE) && CPUFORCE == 86
#define AS8086 "orw $0xF000, %%ax\n\t"
#else
#define AS8086 ""
#endif
#if defined(CPUFORCE) && CPUFORCE == 286
#define AS286 "andw $0x0FFF, %%ax\n\t"
#else
#define AS286 ""
#endif

// Until the processor is known to be a 386 or later, and the stack has
// been moved, only 8086 instructions run. The processor is told by the
// FLAGS register: an 8086 (or 186) keeps bits 12 to 15 set whatever is
// popped into them, a 286 in real mode keeps bits 12 to 14 clear; a 386
// takes what is popped. The word at PSP:02h is the segment just past the
// program's memory: too little of it for the 64 KiB segment, and the
// program ends before its stack would overwrite what lies beyond. Either
// refusal is a line on standard output and status 3. Everything before
// the label start386 is 8086 code, which the build checks (codecheck.cmake).
extern "C" [[noreturn, gnu::naked, gnu::section(".start")]] void _start(void)
{
    asm volatile(
        "cld\n\t"
        "pushfw\n\t"
        "popw %%ax\n\t"
        "movw %%ax, %%bx\n\t"
        "andw $0x0FFF, %%ax\n\t"
        "pushw %%ax\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "popw %%ax\n\t"
        AS8086
        "andw $0xF000, %%ax\n\t"
        "cmpw $0xF000, %%ax\n\t"
        "je 4f\n\t"
        "movw %%bx, %%ax\n\t"
        "orw $0x7000, %%ax\n\t"
        "pushw %%ax\n\t"
        "popfw\n\t"
        "pushfw\n\t"
        "popw %%ax\n\t"
        AS286
        "pushw %%bx\n\t"
        "popfw\n\t"
        "testw $0x7000, %%ax\n\t"
        "jz 4f\n\t"
        "movw 2, %%ax\n\t"
        "movw %%cs, %%dx\n\t"
        "subw %%dx, %%ax\n\t"
        "cmpw $0x1000, %%ax\n\t"
        "jae start386\n\t"
        "movw $2f - 3f, %%cx\n\t"
        "movw $3f, %%dx\n\t"
        "jmp 7f\n"
        "4:\n\t"
        "movw $5f - 6f, %%cx\n\t"
        "movw $6f, %%dx\n"
        "7:\n\t"
        "movw $0x4000, %%ax\n\t"
        "movw $1, %%bx\n\t"
        "int $0x21\n\t"
        "movw $0x4C03, %%ax\n\t"
        "int $0x21\n"
        "start386:\n\t"
        "movl $__stacktop, %%esp\n\t"
        "xorl %%ebp, %%ebp\n\t"
        "movw $__bss_start, %%di\n\t"
        "movw $__bss_end, %%cx\n\t"
        "subw %%di, %%cx\n\t"
        "xorb %%al, %%al\n\t"
        "rep stosb\n\t"
        "calll startup\n"
        "3:\n\t"
        ".ascii \"Not enough memory\\r\\n\"\n"
        "2:\n"
        "6:\n\t"
        ".ascii \"This program needs a 386 or later.\\r\\n\"\n"
        "5:"
        :
        :);
}
