// FMT.COM: prints the table of tests/dos/fmttable.h and scans it, and the
// difference records of RECORDS.TXT, as DOS programs of this build do.
#include "platform/dos/libc/rt.h"
#include "tests/dos/fmttable.h"

int main(int, char **)
{
    fmtprint(stdout);
    FILE *records = rtopen("RECORDS.TXT", "rt");
    if (!records) {
        fputs("no RECORDS.TXT\n", stdout);
        return 1;
    }
    fmtscan(stdout, records);
    fclose(records);
    return 0;
}
