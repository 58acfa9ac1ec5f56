// The sequence check: a line is used to set the clock only when it follows
// the line before it by one line interval, with the same date, hour,
// minute and daylight-saving code.
#include <string.h>

#include "platform/platform.h"
#include "timecode/tcdata.h"
#include "timecode/timecode.h"

enum { WINLEN = 20 };

// The 20 characters of the time-code window, or fewer when the line ends
// first; NUL after them. Returns how many the line has.
static int16_t window(const char *line, char *win)
{
    const char *s = line + tcstart(line);
    int16_t n = 0;
    while (n < WINLEN && s[n] != 0) {
        win[n] = s[n];
        n++;
    }
    win[n] = 0;
    return n;
}

// Seconds of a window; 0 when the window ends before them.
static int16_t winsec(const char *win, int16_t len)
{
    if (len < 17)
        return 0;
    return (int16_t)((win[15] - '0') * 10 + (win[16] - '0'));
}

static void blanksec(char *win, int16_t len)
{
    if (len > 15)
        win[15] = ' ';
    if (len > 16)
        win[16] = ' ';
}

static int16_t heldlen(const char *oline)
{
    int16_t n = 0;
    while (n < WINLEN && oline[n] != 0)
        n++;
    return n;
}

int16_t seqchk(const char *line, int16_t *count, int16_t *osec, char *oline, int16_t interval)
{
    if (*count == 0) {
        if (strchr(line, '-') == 0)
            return 0;
        int16_t len = window(line, oline);
        *osec = winsec(oline, len);
        blanksec(oline, len);
        // A pair never spans the change of minute.
        if (*osec < 58)
            *count = 1;
        return 0;
    }

    char cur[WINLEN + 1];
    int16_t len = window(line, cur);
    int16_t sec = winsec(cur, len);
    *osec += interval;
    blanksec(cur, len);

    // A character the line does not have never matches a held one.
    int16_t held = heldlen(oline);
    oline[held] = 0;
    if (len == WINLEN && held == WINLEN && memcmp(cur, oline, WINLEN) == 0 && *osec == sec)
        return 1;

    FILE *out = conout();
    fprintf(out, "\n sequence error");
    fprintf(out, "\n first line=%s, sec=%d", oline, *osec);
    fprintf(out, "\nsecond line=%s, sec=%d", cur, sec);
    *count = 0;
    return -1;
}

// 300 bit/s, configured or followed: a line every two seconds.
int16_t lineint(int16_t spd) { return (int16_t)(spd == 0 ? 2 : 1); }
