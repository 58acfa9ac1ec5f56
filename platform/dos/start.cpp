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

// The word at PSP:02h is the segment just past the program's memory. Too
// little of it for the 64 KiB segment, and the program ends before its
// stack would overwrite what lies beyond. Until the stack is moved only
// 8086 instructions run.
extern "C" [[noreturn, gnu::naked, gnu::section(".start")]] void _start(void)
{
    asm volatile(
        "cld\n\t"
        "movw 2, %%ax\n\t"
        "movw %%cs, %%dx\n\t"
        "subw %%dx, %%ax\n\t"
        "cmpw $0x1000, %%ax\n\t"
        "jb 1f\n\t"
        "movl $__stacktop, %%esp\n\t"
        "xorl %%ebp, %%ebp\n\t"
        "movw $__bss_start, %%di\n\t"
        "movw $__bss_end, %%cx\n\t"
        "subw %%di, %%cx\n\t"
        "xorb %%al, %%al\n\t"
        "rep stosb\n\t"
        "calll startup\n"
        "1:\n\t"
        "movw $0x4002, %%ax\n\t"
        "movw $2f - 3f, %%cx\n\t"
        "movw $3f, %%dx\n\t"
        "movw $2, %%bx\n\t"
        "int $0x21\n\t"
        "movw $0x4C03, %%ax\n\t"
        "int $0x21\n"
        "3:\n\t"
        ".ascii \"Not enough memory\\r\\n\"\n"
        "2:"
        :
        :);
}
