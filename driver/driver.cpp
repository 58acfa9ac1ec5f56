// One call: configuration, port, dial-up, then the phases that read the
// service's lines (header, difference record, clock setting, comparison,
// pulses), and the hang-up. Every line's last character, its on-time
// marker, goes back to the service before anything is done with the line.
#include <string.h>

#include "clock/clock.h"
#include "config/config.h"
#include "diflog/diflog.h"
#include "driver/driver.h"
#include "driver/refline.h"
#include "modem/modem.h"
#include "platform/platform.h"
#include "pulse/pulse.h"
#include "serial/serial.h"
#include "timecode/timecode.h"

#define VERSION "Dec 08 1997"

enum { HEADLINES = 12 };
enum { TOLINE = -72 };  // about 4 s of silence ends a read
enum { NOCODEMAX = 10 };  // lines in a row without a time code: the service has gone

// What a set left, as read right after it, against the line that set the
// clocks at the time since its marker: on file when a break ends the call
// before the comparison, so that the next call's rate starts from the
// clocks as set.
static char setline[LINEMAX + 1] PCDATA;
static ClockReading setleft PCDATA;
static double setlate PCDATA = 0.0;

static void keepset(void)
{
    if (clkset && nowok && !setkept) arcset(setline, &setleft, setlate);
}

// A break ends the call where a wait gave up for it.
static void brkend(void)
{
    if (!pcbreak()) return;
    keepset();
    brkchk();
}

// Reads one line of the service, ended by a marker or by t3.
static int16_t readline(char *line, int16_t t3)
{
    int16_t n = rdbuf(line, '*', '#', t3, TOLINE);
    if (n == 0) brkend();
    return n;
}

// A read that stored nothing, or only a line starting with NUL, failed.
static int16_t good(const char *line, int16_t n) { return n > 0 && line[0] != 0; }

// The pulse, then the echo of the last character received.
static void mark(char *line, int16_t n)
{
    if (cfg.lpt1) lppulse();
    modwrt(line + n - 1);
}

// The receive step of every phase: the count when a line came and was
// marked, 0 when the read failed.
static int16_t receive(char *line, int16_t t3)
{
    int16_t n = readline(line, t3);
    if (!good(line, n)) return 0;
    mark(line, n);
    return n;
}

// 1 when a line of n characters can give a time: it holds a time code and
// ended with its on-time marker. The carrier lost amid a line (or a full
// buffer) may have cut its daylight-saving code short, which moves the
// hour, and a line that ran on past a lost marker is read late.
static int16_t timed(const char *line, int16_t n)
{
    return n > 0 && (line[n - 1] == '*' || line[n - 1] == '#') && hascode(line);
}

// The receive step of the phases that take one line's time: a line that
// cannot give one counts as a failed read.
static int16_t receivecode(char *line)
{
    return timed(line, receive(line, NOTERM));
}

// Counts the lines in a row that hold no time code; 1 when there have been
// NOCODEMAX of them. The service sends none such; they are what comes when
// it has hung up and the modem, back in command mode, echoes the program's
// own echo, which would keep the open-ended phases going for ever.
static int16_t nocode(const char *line, int16_t *run)
{
    *run = hascode(line) ? 0 : (int16_t)(*run + 1);
    return *run >= NOCODEMAX;
}

static void note(const char *msg)
{
    if (cfg.debug) fprintf(conout(), "%s", msg);
}

int krondal(int argc, char **argv)
{
    char line[LINEMAX + 1];
    int16_t count = 0;
    int16_t osec = 0;
    char oline[OLINELEN];
    int16_t timedout = 0;
    line[0] = 0;
    oline[0] = 0;

    fprintf(conout(), "\nKRONDAL/DORP Version of %s \n", VERSION);
    if (cmdline(argc, argv)) return 0;
    rdcfg();
    if (cfg.debug) cfgecho();
    if (cfg.setclk == 0) fprintf(conout(), "\n Computer clock will not be set.");
    note("\n Initializing COM port.");
    cominit();
    brkend();  // its waits give up at a break
    note("\n initialization complete.");
#ifndef KRONDALB
    if (cfg.debug) fprintf(conout(), "\n hex. address of port=%x", cfg.portadr);
#endif

    int16_t connected = dialup();
    if (connected != 1) return callover(connected);

    for (int16_t i = 0; i < HEADLINES; i++) {
        if (!receive(line, '>')) {
            timedout = 1;
            note("\n time out in main loop.");
            break;
        }
        fprintf(conout(), "\n %s", line);
    }

    if (cfg.wrtdif && !timedout) {
        if (receivecode(line)) {
            arcdif(line);
        } else {
            timedout = 1;
            note("\n time out in arcdif.");
        }
    }

    int16_t run = 0;
    // A machine whose time daemon takes samples gets one from each line in
    // sequence, as many as it wants, and its clock is not set.
    int16_t want = refwanted();
    if (cfg.setclk == 1 && !timedout) {
        int16_t seq = 0, passed = 0, given = 0, late = 0;
        MarkTime was = {0, 0.0f, 0}, now = {0, 0.0f, 0};
        while (seq != 1 && !timedout && (!want || passed < want)) {
            int16_t n = readline(line, NOTERM);
            uint16_t ref = ticklow();
            if (cfg.debug) fprintf(conout(), "\n len=%d \n %s", n, line);
            if (!good(line, n)) {
                timedout = 1;
                note("\n time out after parset.");
                break;
            }
            mark(line, n);
            was = now;
            marktime(&now, ref);
            int16_t interval = lineint(linespd());
            seq = seqchk(line, &count, &osec, oline, interval);
            if (cfg.debug) fprintf(conout(), "\n count=%d osec=%d \n %s", count, osec, oline);
            // A pair whose markers did not come one interval apart was
            // read by a program held up (stopped, or kept from the port):
            // the second line's marker came earlier than it was read. The
            // line is held as the first of the next pair.
            if (seq == 1 && !markint(&was, &now, interval)) {
                seq = 0;
                late++;
                if (osec >= 58)
                    count = 0;
            }
            if (seq == 1 && want) {
                int16_t g = refline(line, n, &count, osec);
                // The CMOS clock, when the machine still wants it set, from
                // the first line that gave a sample.
                if (g && given == 0 && refrtc())
                    rtcset(line);
                given += g;
                passed++;
                seq = 0;
            }
            // The sequence check compares the window as text and takes the
            // seconds' characters as they come ("0=" is 13): a line whose
            // time code does not read whole can pass it, and would set the
            // clock to another second; one that did not end with its marker
            // would set it late or an hour off. Neither sets the clock; the
            // held line waits for the next.
            if (seq == 1 && !timed(line, n)) seq = 0;
            // A set that took on neither clock (as DOSBox ignores them)
            // left nothing to record.
            if (seq == 1) {
                clkset = parsetat(line, &now);
                rdclocks(&setleft);
                setlate = marklate(&now, &setleft);
                memcpy(setline, line, sizeof setline);
            }
            if (seq != 1 && nocode(line, &run)) {
                timedout = 1;
                note("\n time out after parset.");
            }
        }
        if (late && (want ? given == 0 : seq != 1))
            fprintf(conout(), "\n No pair of lines came in time.");
        if (want) fprintf(conout(), "\n Samples given to the time daemon: %d", given);
    }

    if (!timedout) {
        if (receivecode(line)) {
            diftim(line);
        } else {
            timedout = 1;
            note("\n timeout after diftim.");
        }
    }

    // A read that gets nothing ends the pulses: the service has gone.
    if (cfg.lpt1 && !timedout) {
        int16_t n;
        run = 0;
        do {
            n = readline(line, NOTERM);
            if (good(line, n)) {
                mark(line, n);
                fprintf(conout(), "\n %s", line);
            }
        } while (n > 0 && !nocode(line, &run));
    }

    return callover(hangup() ? timedout : (int16_t)HUPFAILED);
}
