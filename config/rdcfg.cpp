// The reader of "krondal.cfg": dial text, option characters, UTC
// difference, the two flags and, in krondal, the UART address.
#include <string.h>

#include "config/config.h"
#include "diflog/diflog.h"
#include "platform/platform.h"

// Fills the global cfg from the text file in one forward pass: dial text, a line of
// single-character options, the UTC difference, two flags and, for port letter h, a hexadecimal
// UART address. Each reader must leave the stream where the next one starts, so the calls in rdcfg
// cannot be reordered. A malformed port, UTC difference, flag or address ends the run through
// pcabort, while the other options fall back to a default and the run goes on.
static const char synerr[] = "\n Syntax error in config. file ";

static void premsg(void)
{
    fprintf(conout(), "%s %s", synerr, " -- premature EOF \n ");
}

// Declared noreturn because need and rdflags carry on after the call as if the read had worked.
[[noreturn]] static void premeof(void)
{
    premsg();
    pcabort();
}

// Where the reader is, for the NUL message: "line 1" to "line 3", then the
// flags and the port address, which may stand on more than one line.
static const char *atpart PCDATA = "line 1";

// A NUL is no character of a configuration: text would end at it (the
// number dialled cut short), so the file is refused.
static int notnul(int c)
{
    if (c == 0) {
        fprintf(conout(), "%s -- NUL character in %s. \n", synerr, atpart);
        pcabort();
    }
    return c;
}

// One character that must be there: the end of the file here is premature.
static int need(FILE *f)
{
    int c = fgetc(f);
    if (c == EOF)
        premeof();
    return notnul(c);
}

static void skipline(FILE *f)
{
    while (need(f) != '\n') {
    }
}

static void rdtel(FILE *f)
{
    int16_t n = 0;
    for (;;) {
        int c = need(f);
        if (c == '\n')
            break;
        // Tested before the store, so 25 characters still fit: they fill telnum[3] to telnum[27],
        // the carriage return takes [28] and the NUL [29], the last of the 30 bytes.
        if (n == 25) {
            fprintf(conout(), "%s -- telephone # too long. \n", synerr);
            pcabort();
        }
        cfg.telnum[3 + n++] = (char)c;
    }
    cfg.telnum[3 + n] = '\r';
    // Clears what is left of the built-in number: with 5 characters read, the carriage return is
    // at [8] and 21 zero bytes fill [9] to [29].
    memset(cfg.telnum + 4 + n, 0, sizeof cfg.telnum - 4 - n);
}

static void rdport(int c)
{
#ifndef KRONDALB
    if (c >= '1' && c <= '4')
        cfg.cmport = (int16_t)(c - '1');
    else if (c == 'h' || c == 'H')
        cfg.cmport = -1;
    else {
        fprintf(conout(), "%s -- comport must be 1,2 3,4 or h \n", synerr);
        pcabort();
    }
#else
    if (c == '1' || c == '2')
        cfg.cmport = (int16_t)(c - '1');
    else {
        fprintf(conout(), "%s -- comport not 1 or 2 \n", synerr);
        pcabort();
    }
#endif
}

// Lower case a to g picks the speed; upper case A to G also follows the
// modem's connect speed; h, H and l, L are the fixed 1200 and 300.
static void rdspeed(int c)
{
    if (c >= 'a' && c <= 'g')
        cfg.hs = (int16_t)(c - 'a');
    else if (c >= 'A' && c <= 'G') {
        cfg.hs = (int16_t)(c - 'A');
        cfg.spflag = 1;
    } else if (c == 'h' || c == 'H')
        cfg.hs = 1;
    else if (c == 'l' || c == 'L')
        cfg.hs = 0;
    else {
        fprintf(conout(), "\n Line 2 speed char %d not recognized -- h assumed.", 3);
        cfg.hs = 1;
    }
}

static void opendif(void)
{
    cfg.wrtdif = 1;
    diffile = dosopen("krondal.dif", "at");
    if (!diffile) {
        fprintf(conout(), "\n Cannot open file for writing time difference");
        cfg.wrtdif = 0;
    }
}

static void rddifmode(int c)
{
    if (c == 'a')
        opendif();
    else if (c == 'A') {
        // A file with no whole record gives no rate: there is nothing to
        // take one from. One that cannot be written still gives its rate.
        if (rdprev()) {
            cfg.wrtdif = 2;
            if (!diffile)
                fprintf(conout(), "\n Cannot open file for writing time difference");
        } else {
            fprintf(conout(), "\n Can't read previous difference for rate estimate.");
            if (diffile)
                cfg.wrtdif = 1;
            else
                opendif();
        }
    } else if (c == 'n' || c == 'N')
        cfg.wrtdif = 0;
    else {
        fprintf(conout(), "\n Warning, Line 2 Char %d not a or n -- n assumed.", 6);
        cfg.wrtdif = 0;
    }
}

// A two-way option letter of either case; any other character gives the
// warning (with the position) and the assumed value.
static int16_t choice(int c, char one, char zero, int16_t assumed, const char *warning, int pos)
{
    if (c == one || c == one - 'a' + 'A')
        return 1;
    if (c == zero || c == zero - 'a' + 'A')
        return 0;
    fprintf(conout(), warning, pos);
    return assumed;
}

static void rdopts(FILE *f)
{
    atpart = "line 2";
    rdport(need(f));
    cfg.echo = choice(need(f), 'e', 'b', 1, "\nWarning, Line 2 Char %d not e or b -- e assumed.", 2);
    rdspeed(need(f));
    cfg.lpt1 = choice(need(f), 'y', 'n', 0, "\n Warning, Line 2 Char %d not y or n -- n assumed.", 4);
    cfg.setclk =
        choice(need(f), 's', 'd', 0, "\n Warning, Line 2 Char %d not s or d -- d assumed.", 5);
    rddifmode(need(f));

    int c = need(f);
    if (c == 'm' || c == 'M')
        cfg.retry = -1;
    else if (c == 'r')
        cfg.retry = 3;
    else if (c == 'R')
        cfg.retry = 6;
    else
        cfg.retry = 0;
    if (c != '\n')
        skipline(f);
}

static void rdutc(FILE *f)
{
    atpart = "line 3";
    int c = notnul(fgetc(f));
    if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
        int n;
        ungetc(c, f);
        if (fscanf(f, "%d", &n) == 1)
            cfg.utcdif = (int16_t)n;
    } else if (c == 'c' || c == 'C')
        cfg.utcdif = -6;
    else if (c == 'e' || c == 'E')
        cfg.utcdif = -5;
    else if (c == 'm' || c == 'M')
        cfg.utcdif = -7;
    else if (c == 'p' || c == 'P')
        cfg.utcdif = -8;
    else if (c == 'z' || c == 'Z')
        cfg.utcdif = 0;
    else {
        fprintf(conout(), "\n %s -- syntax error in Line 3 -- utc dif.\n", synerr);
        pcabort();
    }
    skipline(f);
}

static void rdflags(FILE *f)
{
    atpart = "the flags or the port address";
    int ds, at;
    int n = fscanf(f, "%d \n%d", &ds, &at);
    if (n == EOF)
        premeof();
    if (n >= 1)
        cfg.dsflag = (int16_t)ds;
    if (n != 2) {
        fprintf(conout(), "%s -- syntax error in AT flag or ds flag \n", synerr);
        pcabort();
    }
    cfg.atflag = (int16_t)at;
}

#ifndef KRONDALB
static void rdportadr(FILE *f)
{
    int c;
    do
        c = notnul(fgetc(f));
    while (c != '\n' && c != EOF);
    if (c == EOF) {
        premsg();
        fprintf(conout(), "\n while trying to read comport hardware address.");
        pcabort();
    }
    unsigned int adr;
    if (fscanf(f, "\n%x", &adr) != 1) {
        fprintf(conout(), "\n Syntax error reading comport hardware address.");
        pcabort();
    }
    cfg.portadr = (uint16_t)adr;
}
#endif

// What a failed open's DOS error code means.
static const char *openwhy(uint16_t err)
{
    switch (err) {
    case 3:
        return "path not found";
    case 4:
        return "too many open files";
    case 5:
        return "access denied";
    default:
        return "DOS error";
    }
}

void rdcfg(void)
{
    FILE *f = dosopen("krondal.cfg", "rt");
    if (!f) {
        // Only a file that is not there gives the built-in settings: one
        // that cannot be read would dial the built-in number.
        uint16_t err = dosopenerr();
        if (err != 2) {
            fprintf(conout(), "\n can't read file krondal.cfg: %s.", openwhy(err));
            pcabort();
        }
        fprintf(conout(), "\n can't open file krondal.cfg, use default configuration.");
        return;
    }
    atpart = "line 1";
    rdtel(f);
    rdopts(f);
    rdutc(f);
    rdflags(f);
#ifndef KRONDALB
    if (cfg.cmport == -1)
        rdportadr(f);
#endif
    fclose(f);
}
