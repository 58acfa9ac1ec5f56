// Making the connection: the user dials by hand, or the modem is reset,
// configured and dialled (one dial command or a list of commands), its
// call result read, its connect speed followed and the call redialled as
// the configuration says.
#include <string.h>

#include "config/config.h"
#include "modem/answer.h"
#include "modem/modem.h"
#include "platform/platform.h"
#include "serial/serial.h"

enum {
    RDLEN = LINEMAX + 1,  // one full read of rdbuf, NUL included
    RESPLEN = 2 * RDLEN,  // retained result text plus one full read
    KEEPLEN = 40,         // tail kept when the retained text grows too long
    CMDLEN = 41,          // one piece of a command list and its NUL
};
enum { TOREPLY = -200, TORESULT = -900 };  // about 11 s and 49 s of silence
// The whole wait for the call result, about 2 minutes: a modem gives up on
// the carrier well within it (50 s by default), so a modem or line that
// keeps sending text without a result code cannot hold the program.
enum { TOCALL = 2184 };

static int16_t yes(int c) { return c == 'y' || c == 'Y'; }

// n seconds; a break, at which the waits give up, ends the call here.
static void waitsecs(int16_t n)
{
    while (n-- > 0) {
        wait1s();
        brkchk();
    }
}

// The modem stayed silent where a reply was required.
[[noreturn]] static void silent(int16_t code, const char *expected)
{
    fprintf(conout(), "\n No response from modem. %d\n", code);
    fprintf(conout(), "%s", expected);
    callabort();
}

// A reply that echo mode requires: a missing one ends the program there.
static void reply(char *resp, int16_t t1, int16_t code, const char *expected)
{
    if (rdbuf(resp, t1, NOTERM, NOTERM, TOREPLY) == 0) {
        brkchk();
        if (cfg.echo) silent(code, expected);
    }
}

static int16_t manual(void)
{
    fprintf(conout(), "\n Ready for manual dialing. Please dial now. \n enter");
    fprintf(conout(), " y <return> if connected, n <return> otherwise\n");
    return yes(answer1());
}

static void reset(char *resp)
{
    modwrt("ATZ\r");
    reply(resp, 'K', -1, "\n ATZ sent and OK expected.");
    reply(resp, '\n', -2, "\n ATZ send and OK or newline expected.");
    waitsecs(1);
    // Echo, speaker until carrier, results on, verbal, extended results.
    modwrt("AT E1 M1 Q0 V1 X4\r");
    reply(resp, 'K', -3, "\n Configuration commands sent, OK expected.");
    waitsecs(1);
}

// Sends the dial text: whole when it starts with T or P (tone or pulse),
// otherwise as modem commands separated by "|", each ended by a CR.
static void dial(void)
{
    if (onedial()) {
        modwrt(cfg.telnum);
        return;
    }
    const char *p = cfg.telnum + 3;
    const char *end = cfg.telnum + sizeof cfg.telnum;
    for (;;) {
        char cmd[CMDLEN];
        int16_t n = 0;
        for (; p < end && *p && *p != '|'; p++)
            if (n < CMDLEN - 2) cmd[n++] = *p;
        int16_t last = !(p < end && *p == '|');
        if (!last) {
            cmd[n++] = '\r';
            p++;
        }
        cmd[n] = 0;
        modwrt(cmd);
        fprintf(conout(), "\n Sending Modem Command: %s \n", cmd);
        waitsecs(2);
        if (last) return;
    }
}

// The speed code of a connect speed read up to its first zero: the first
// digit that tells the speeds apart decides; -1 when none does.
static int16_t spdcode(const char *s)
{
    for (; *s; s++) {
        switch (*s) {
        case '3': return 0;
        case '2': return 2;
        case '4': return 3;
        case '9': return 4;
        case '1':
            if (s[1] == '2') return 1;
            if (s[1] == '4') return 5;
            if (s[1] == '9') return 6;
            break;
        }
    }
    return -1;
}

// Runs the port at the speed the modem reports; hs keeps the configured code.
static void follow(const char *spd)
{
    int16_t code = spdcode(spd);
    fprintf(conout(), " at speed %s0 -- %d", spd, code);
    if (code >= 0 && code != cfg.hs) {
        fprintf(conout(), "\n change speed from %d to %d.", cfg.hs, code);
        setspd(code);
    }
}

static void answer(const char *resp)
{
    while (*resp && (unsigned char)*resp < 'A') resp++;
    fprintf(conout(), "\n modem answer= %s\n", resp);
}

// Reads the call result: 1 connected, 0 the call failed. The reads end at
// the Y of BUSY, the T of CONNECT and every R, so a result can take
// several reads; text ending in an R that does not decide is kept and the
// next read goes behind it. Silence or the whole wait running out ends the
// program.
static int16_t result(void)
{
    char resp[RESPLEN];
    char spd[RDLEN];
    int16_t kept = 0;
    int32_t left = TOCALL;
    for (;;) {
        // A modem that keeps sending undecided text must not outgrow the
        // buffer: its last characters are enough to decide.
        if (kept > RESPLEN - RDLEN) {
            memmove(resp, resp + kept - KEEPLEN, KEEPLEN);
            kept = KEEPLEN;
        }
        int16_t n = rdbufin(resp + kept, 'Y', 'T', 'R', TORESULT, &left);
        if (n == 0) {
            brkchk();
            silent(-5, "\n Command to dial sent, call status expected.");
        }
        int16_t len = (int16_t)(kept + n);
        if (n >= 2) {
            char a = resp[len - 2];
            char b = resp[len - 1];
            if ((a == 'E' && b == 'R') || (a == 'S' && b == 'Y')) {
                answer(resp);
                return 0;
            }
            if (a == 'C' && b == 'T') {
                if (cfg.spflag && rdbuf(spd, '\n', '\r', '0', TOREPLY) == 0) {
                    brkchk();
                    spd[0] = 0;
                }
                answer(resp);
                if (cfg.spflag) follow(spd);
                return 1;
            }
        }
        if (resp[len - 1] == 'R' && (len < 2 || resp[len - 2] != 'E')) kept = len;
    }
}

// After a failed call: 1 to dial again. Declining ends the program.
static int16_t redial(void)
{
    if (cfg.retry == 0) return 0;
    if (cfg.retry < 0) {
        fprintf(conout(), "\n Try again?");
        fprintf(conout(), "\n Please respond with y or n followed by <return>");
        fprintf(conout(), "\n Ans=    ");
        if (!yes(answer1())) callend(0);
    } else {
        fprintf(conout(), "\n Dialing again, %d re-tries left.", cfg.retry);
        cfg.retry--;
    }
    waitsecs(2);
    return 1;
}

int16_t dialup(void)
{
    if (handdial()) return manual();
    for (;;) {
        char resp[RDLEN];
        reset(resp);
        dial();
        reply(resp, '\r', -4, "\n Telephone number sent, number echo expected.");
        if (result()) return 1;
        if (!redial()) return 0;
    }
}
