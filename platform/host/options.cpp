/*
 * Separates the options handled here from the words meant for the program, then acts on them
 * before it starts. parseoptions prints nothing: it fills an Options and leaves any complaint in
 * its error string. takeoptions must come after it, and either yields an exit status or sets up
 * the shared RefClock and returns -1.
 */
#include "platform/host/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/refclock.h"

namespace host {

namespace {

// strtol skips leading blanks and reports overflow only through errno, which is therefore cleared
// first. Empty text, trailing characters and values outside lo..hi are refused, and `out` then
// keeps its value.
bool number(const char *text, int lo, int hi, int &out)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

Options parseoptions(int argc, char **argv)
{
    Options o;
    // The default of 16 cannot show whether --samples was given, so a flag does; for --shm the
    // initial -1 is enough.
    bool samples = false;
    o.rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--help") == 0) {
            o.help = true;
        } else if (std::strcmp(a, "--rtc") == 0) {
            o.rtc = true;
        } else if (std::strcmp(a, "--shm") == 0 || std::strcmp(a, "--samples") == 0) {
            // Both names have 's' at index 2; index 3 is 'h' only in "--shm".
            bool shm = a[2] == 's' && a[3] == 'h';
            int *to = shm ? &o.shm : &o.samples;
            // One call feeds one unit: a second value is not taken over the first.
            if (shm ? o.shm >= 0 : samples) {
                o.error = std::string(a) + " given twice";
                return o;
            }
            // The count is tested first, so number() never gets the null that ends argv. "--shm
            // 255" passes and "--shm 256" does not.
            if (i + 1 >= argc || !number(argv[i + 1], shm ? 0 : 1, shm ? 255 : 999, *to)) {
                o.error = std::string("bad value for ") + a + (shm ? " (a unit 0 to 255)" : " (1 to 999)");
                return o;
            }
            samples |= !shm;
            ++i;
        } else {
            // Unknown words, mistyped options among them, are passed on without complaint.
            o.rest.push_back(argv[i]);
        }
    }
    // Checked after the loop, so --samples or --rtc may stand before --shm. When both lack it, the
    // --rtc message replaces the other.
    if (samples && o.shm < 0) o.error = "--samples needs --shm";
    if (o.rtc && o.shm < 0) o.error = "--rtc needs --shm";
    // Ends the list as argv ends, so the argument count is one less than its size.
    o.rest.push_back(nullptr);
    return o;
}

std::string usage(const std::string &name)
{
    return "usage: " + name + " [-d] [--shm UNIT [--samples N] [--rtc]]\n"
           "Dials the DORP time service through a Hayes modem, sets the computer clock and\n"
           "the RTC from its time-code lines and reports how far each was off.\n"
           "\n"
           "  -d            diagnostic output (the first of the program's own arguments)\n"
           "  --shm UNIT    reference clock for a time daemon (chrony, ntpd): set no clock;\n"
           "                give each line in sequence, as a sample, to the NTP shared-memory\n"
           "                segment UNIT. Needs no privilege to set the time; without root,\n"
           "                take unit 2 or above (chrony.conf: refclock SHM 2:perm=0666)\n"
           "  --samples N   samples a call gives in that mode (default 16)\n"
           "  --rtc         in that mode, set the RTC all the same, from the first sample\n"
           "  --help        this text\n"
           "\n"
           "krondal.cfg and krondal.dif are in the current directory; the environment\n"
           "(KRONDAL_COM1..4, KRONDAL_CLOCK, KRONDAL_RTC, KRONDAL_LPT1) maps the machine.\n"
           "The manual page " + name + "(1) tells it all.\n";
}

int takeoptions(const Options &o)
{
    const char *name = program_invocation_short_name;
    // An error outranks --help: "--help --shm x" gives the message and status 3.
    if (!o.error.empty()) {
        std::fprintf(stderr, "%s: %s (--help tells the options)\n", name, o.error.c_str());
        return 3;
    }
    if (o.help) {
        std::fputs(usage(name).c_str(), stdout);
        return 0;
    }
    if (o.shm >= 0) {
        RefClock &r = refclock();
        std::string why;
        if (!r.shm.attach(o.shm, why)) {
            std::fprintf(stderr, "%s: SHM unit %d: %s\n", name, o.shm, why.c_str());
            return 3;
        }
        // Set only once the attach has succeeded, since refwanted and refrtc take a unit of 0 or
        // more to mean that the mode is on.
        r.unit = o.shm;
        r.samples = o.samples;
        r.rtc = o.rtc;
    }
    return -1;
}

}  // namespace host
