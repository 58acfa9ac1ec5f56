// ARGS.COM: what the start-up hands a program. Prints the words of the
// command line one to a line in brackets, and whether the zeroed data was
// zero; ends with the status the first word gives as a number. With the
// first word "dirty" it fills its zeroed data and the free memory below
// the stack with a pattern instead, so that the next program DOS loads
// there starts on memory that is not zero.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern char __bss_end[];

static char zeroed[512];

static int number(const char *s)
{
    int n = 0;
    for (; *s >= '0' && *s <= '9'; s++) n = n * 10 + (*s - '0');
    return n;
}

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "dirty") == 0) {
        char here;
        memset(zeroed, 0xAA, sizeof zeroed);
        memset(__bss_end, 0xAA, (size_t)(&here - 256 - __bss_end));
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        fputc('[', stdout);
        fputs(argv[i], stdout);
        fputs("]\n", stdout);
    }
    int clean = 1;
    for (unsigned i = 0; i < sizeof zeroed; i++) clean &= zeroed[i] == 0;
    fputs(clean ? "zeroed\n" : "not zeroed\n", stdout);
    return argc > 1 ? number(argv[1]) : 0;
}
