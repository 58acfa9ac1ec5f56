// The command line: "-d" (also with more characters after the d) for the
// diagnostics, "/?" or "-?" for the usage text. Any other word is named in
// a warning and has no effect: a batch file that passes one (a "-D", a
// second word) still makes its call, as it always did.
#include "config/config.h"
#include "driver/driver.h"
#include "platform/platform.h"

#ifdef KRONDALB
#define NAME "krondalb"
#else
#define NAME "krondal"
#endif

static void usage(void)
{
    fprintf(conout(),
            "\n Usage: " NAME " [-d]"
            "\n   -d      diagnostics: the configuration, the modem dialogue, each line read"
            "\n   /? -?   this text"
            "\n Dials the DORP time service, sets the computer and CMOS clocks and"
            "\n reports how far they were off. Files, in the current directory:"
            "\n   krondal.cfg  the settings (built-in ones when it is missing)"
            "\n   krondal.dif  the difference file, one record a call"
            "\n The manual is krondal.1 beside the program's sources (man ./krondal.1).\n");
}

static int16_t asksusage(const char *a) { return (a[0] == '/' || a[0] == '-') && a[1] == '?' && !a[2]; }

int16_t cmdline(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (asksusage(argv[i])) {
            usage();
            return 1;
        }
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] == '-' && a[1] == 'd')
            cfg.debug = 1;
        else
            fprintf(conout(), "\n Warning, argument \"%s\" not known -- ignored (" NAME " /? lists the options).", a);
    }
    return 0;
}
