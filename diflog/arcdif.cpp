// The writer of "krondal.dif": one record per call with the computer
// and CMOS clock differences, measured before the clocks are set, and
// after a set a second record of what the set left.
#include <stdio.h>

#include "clock/clock.h"
#include "config/config.h"
#include "diflog/diflog.h"
#include "platform/platform.h"
#include "timecode/timecode.h"

PrevDiff nowdif PCDATA;
int16_t nowok PCDATA = 0;
int16_t clkset PCDATA = 0;
int16_t setkept PCDATA = 0;
static ReceivedTime nowat PCDATA;  // the received time of this call's record
static int16_t nowput PCDATA = 0;  // 1: this call's record went to the file

// The coarsest unit the difference reaches. D, H and M are whole; S is
// the full difference in seconds.
static int difunit(char *out, int size, double d, double h, double m, double s, int sdec,
                   const char *end)
{
    if (d > 1.0 || d < -1.0)
        return snprintf(out, size, " %8.2fd%s", d, end);
    if (h > 2.0 || h < -2.0)
        return snprintf(out, size, " %8.2fh%s", h, end);
    if (m > 10.0 || m < -10.0)
        return snprintf(out, size, " %8.2fm%s", m, end);
    return snprintf(out, size, " %8.*fs%s", sdec, s, end);
}

// A record that did not fit may have left its first part on the disk, as
// DOS writes what fits. That part is overwritten with blanks, which take
// no more room: the reader passes over them as over any white space, so
// the next record reads whole and no earlier record is touched.
static void blankfrom(long end)
{
    FILE *f = dosopen("krondal.dif", "r+t");
    if (!f)
        return;
    // Unbuffered, so that nothing is read ahead of the place written.
    setvbuf(f, 0, _IONBF, 0);
    if (fseek(f, 0L, SEEK_END) == 0) {
        long now = ftell(f);
        if (now > end && fseek(f, end, SEEK_SET) == 0)
            for (; now > end; now--)
                fputc(' ', f);
    }
    fclose(f);
}

// 1 when the file is empty or ends with a line end. A record cut short
// (by a crash in the write, or a hand edit) leaves the file without one,
// and the next record must not be glued onto it.
static int16_t endsline(void)
{
    FILE *f = dosopen("krondal.dif", "rt");
    if (!f)
        return 1;
    // The last character the reader sees: a Ctrl-Z gives none.
    int c = EOF;
    for (long back = 1; c == EOF && fseek(f, -back, SEEK_END) == 0; back++)
        c = fgetc(f);
    fclose(f);
    return c == EOF || c == '\n';
}

// The line's local time as the record takes it: the hour by the log
// variant's daylight-saving rule, the year widened as the clocks' are
// (80 to 99 are 1980 to 1999), so that a record of the 1980s tells the
// clocks' differences, not a century.
static ReceivedTime rectime(const char *line)
{
    ReceivedTime r = dectim(line, DECLOG);
    r.yr = difyear((int16_t)(r.yr % 100));
    return r;
}

// The record of the clocks k against the received time r, dated `at`, on
// a line of its own; its length. The computer clock was read `late`
// seconds after r's marker: the service's time then is r and that much.
// The CMOS clock holds whole seconds, and is taken against r's second.
static int mkrec(char *rec, int size, const ReceivedTime *at, const ClockReading *k, const ReceivedTime *r,
                 double late)
{
    int n = endsline() ? 0 : snprintf(rec, size, "\n");
    n += snprintf(rec + n, size - n, "%2d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", at->yr % 100, at->mon, at->day,
                  at->hour, at->min, at->sec);

    double d = daydif((int16_t)(k->d.year - 1900), k->d.mon, k->d.day, r->yr, r->mon, r->day);
    double h = 24.0 * d + k->t.hour - r->hour;
    double m = 60.0 * h + k->t.min - r->min;
    double s = 60.0 * m + k->t.sec - r->sec + k->t.hund * 0.01 + tickshare(k->f) - late;
    n += difunit(rec + n, size - n, d, h, m, s, 3, "");

    // A CMOS clock that could not be read has no difference to record.
    if (!cfg.atflag || k->rtcfail)
        return n + snprintf(rec + n, size - n, "     0.00\n");
    int16_t cyr = cmosyr(k->rd.year);
    d = daydif(cyr, frombcd(k->rd.mon), frombcd(k->rd.day), r->yr, r->mon, r->day);
    h = 24.0 * d + frombcd(k->rt.hour) - r->hour;
    m = 60.0 * h + frombcd(k->rt.min) - r->min;
    s = 60.0 * m + frombcd(k->rt.sec) - r->sec;
    return n + difunit(rec + n, size - n, d, h, m, s, 2, "\n");
}

// The whole record goes out in one write, and the stream is closed: a
// write that fails (a full disk) is reported, never tried again in pieces.
static void putrec(FILE *f, const char *rec)
{
    // Reading the old records may have left the stream anywhere: the
    // record goes after the last byte, never over one.
    long end = fseek(f, 0L, SEEK_END) == 0 ? ftell(f) : -1L;
    int bad = end < 0 || fputs(rec, f) == EOF;
    bad |= fclose(f) != 0;
    if (bad) {
        if (end >= 0)
            blankfrom(end);
        fprintf(conout(), "\n Cannot write time difference record.");
    }
}

void arcdif(const char *line)
{
    // Every clock is read first: decoding and writing take time.
    ClockReading k;
    rdclocks(&k);

    ReceivedTime r = rectime(line);
    char rec[128];
    mkrec(rec, sizeof rec, &r, &k, &r, 0.0);
    // Kept as the file holds it, so that the rate after a set is the one
    // the file gives; also when the file cannot be written (read-only),
    // whose rate is still given.
    int used;
    nowat = r;
    nowok = scanrec(rec, &nowdif, &used);
    nowdif.yr = difyear(nowdif.yr);
    if (!diffile)
        return;
    putrec(diffile, rec);
    diffile = 0;
    nowput = 1;
}

void arcset(const char *line, const ClockReading *k, double late)
{
    setkept = 1;
    // A file that took no record before the set takes none after it.
    if (!nowput)
        return;
    ReceivedTime r = rectime(line);
    char rec[128];
    mkrec(rec, sizeof rec, &nowat, k, &r, late);
    FILE *f = dosopen("krondal.dif", "at");
    if (f)
        putrec(f, rec);
    else
        fprintf(conout(), "\n Cannot write time difference record.");
}
