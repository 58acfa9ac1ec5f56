/*
 * Runs programs one at a time on a simulated PC, in virtual time that steps from event to event.
 * Machine is a front for the one Core it owns: run wraps a main function for exec, which restores
 * the static records, sets running, calls the body, turns a thrown ProgramEnd into the result and
 * drains the serial ports. pcexit and pcabort end a program by throwing, so exec must be above
 * them on the stack. reset rebuilds the Core in place from what release hands over. The running
 * pointer and the list of live Cores are shared by the whole process.
 */
#include "platform/vpc/machine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <stdio_ext.h>

#include "platform/platform.h"
#include "platform/vpc/core.h"

// The program's static records, gathered by the linker (see PCDATA).
extern "C" {
// The linker defines these two symbols only when some object has a pcdata section. Being weak they
// are null otherwise, which reloadstatics tests for.
extern char __start_pcdata[] __attribute__((weak));
extern char __stop_pcdata[] __attribute__((weak));
}

namespace vpc {

namespace {

std::uint64_t started = 0;           // programs run, by all machines
std::vector<Core *> made;            // machines alive, in the order made

// The built-in image of the static records, taken before the first run.
std::vector<char> &pcimage()
{
    static std::vector<char> image;
    return image;
}

// Byte by byte: the section holds the sanitizer's red zones between globals.
__attribute__((no_sanitize("address"))) void copybytes(volatile char *to, const volatile char *from, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// The first call saves the records and later calls copy them back, so whatever they hold at the
// first exec counts as their built-in value from then on.
void reloadstatics()
{
    char *start = __start_pcdata, *stop = __stop_pcdata;
    if (!start || !stop || stop <= start) return;
    static bool taken = false;
    std::size_t n = static_cast<std::size_t>(stop - start);
    std::vector<char> &image = pcimage();
    if (!taken) {
        image.resize(n);
        copybytes(image.data(), start, n);
        taken = true;
    } else {
        copybytes(start, image.data(), n);
    }
}

}  // namespace

Core *running = nullptr;

Core *lastmade() { return made.empty() ? nullptr : made.back(); }

Core &currentlastmade()
{
    Core *c = lastmade();
    if (!c) {
        std::fprintf(stderr, "platform call with no virtual PC\n");
        std::abort();
    }
    return *c;
}

Core::Core(Machine &m, const Setup &s) : Core(m, s, Kept()) {}

// With an empty Kept the parts are made new; with one from release they are reused but brought
// back to their power-on state.
Core::Core(Machine &m, const Setup &s, Kept kept) : machine(m), setup(s), trace(traceasked())
{
    if (trace) tracer = std::make_unique<Tracer>(stderr);
    for (int i = 0; i < 4; ++i) {
        uart[i] = std::move(kept.uart[i]);
        if (!uart[i]) {
            uart[i] = std::make_unique<Uart>(m, now);
        } else {
            // Rebuilding in the same storage saves the allocation, and no state or callback of the
            // old UART survives.
            std::destroy_at(uart[i].get());
            std::construct_at(uart[i].get(), m, now);
        }
        uart[i]->setrx(static_cast<Uart::Rx>(setup.uartrx));
    }
    if (trace) traceuarts(*this);
    events = std::move(kept.events);
    events.clear();
    lptwrites = std::move(kept.lptwrites);
    lptwrites.clear();
    startclocks();
    if (setup.ctrlbreak >= 0) events.add(setup.ctrlbreak, [this] {
        brkseen = true;
        changed = now;
        if (trace) traceline(*this, TraceRun, "Ctrl-Break pressed");
    });
    result = std::move(kept.result);
    newresult();
    if (kept.out) {
        // As new: no error or end seen, nothing pushed back or held.
        out = kept.out;
        in = kept.in;
        err = kept.err;
        for (FILE *f : {out, in, err}) {
            __fpurge(f);
            std::clearerr(f);
        }
    } else {
        openconsole();
    }
    made.push_back(this);
}

// The swaps leave empty members behind: the old Core's destructor then finds null streams and
// closes none that the new Core goes on using.
Core::Kept Core::release()
{
    Kept k;
    for (int i = 0; i < 4; ++i) k.uart[i] = std::move(uart[i]);
    std::swap(k.out, out);
    std::swap(k.in, in);
    std::swap(k.err, err);
    std::swap(k.result, result);
    std::swap(k.events, events);
    std::swap(k.lptwrites, lptwrites);
    return k;
}

void Core::newresult()
{
    result.status = 0;
    result.aborted = false;
    result.out.clear();
    result.err.clear();
}

Core::~Core()
{
    made.erase(std::remove(made.begin(), made.end(), this), made.end());
    events.clear();  // the peers may be gone: nothing runs any more
    // Closing a file spends virtual time and edits the files list, so the Core's members must
    // still be alive here.
    closefiles();
    for (FILE *f : {out, in, err})
        if (f) std::fclose(f);
}

void Core::holdup()
{
    if (now < setup.holdat) return;
    heldup = true;
    step(now + setup.holdfor);
}

// Ties the present wall time to the present virtual time. exec and idle do this afresh, so that
// host time spent between runs is not made up for by running without sleeps.
void Core::anchor()
{
    wall0 = std::chrono::steady_clock::now();
    virt0 = now;
}

// With virt0 at 2 s and a target of 5 s it sleeps until 3 s after wall0; a host already later than
// that goes on at once.
void Core::pace(Nanos to)
{
    if (!setup.realtime) return;
    auto due = wall0 + std::chrono::nanoseconds(to - virt0);
    if (due > std::chrono::steady_clock::now()) std::this_thread::sleep_until(due);
}

// Runs the events due up to the target time, then moves the clock there. From 100 to 200 with
// events at 90 and 150, the first runs at 100, since time does not go back, and the second at 150.
void Core::stepevents(Nanos to)
{
    // The next time is read afresh in each round, so an event that a callback adds runs in this
    // same call if it is due by the target time.
    while (events.next() <= to) {
        Events::Event e = events.take();
        if (e.at > now) {
            pace(e.at);
            now = e.at;
        }
        e.fn();
    }
    if (to > now) {
        pace(to);
        now = to;
    }
}

// Steps to the latest of the four drain times; starting from now keeps the clock from being sent
// back when the UARTs are already empty.
void Core::drain()
{
    Nanos to = now;
    for (auto &u : uart) to = std::max(to, u->drainedat());
    step(to);
}

void Core::closefiles()
{
    while (!files.empty()) std::fclose(files.back());  // the stream's close takes it off the list
}

struct Machine::State {
    State(Machine &m, const Setup &s) : core(m, s) {}
    Core core;
};

Machine::Machine(const Setup &setup) : st_(std::make_unique<State>(*this, setup)) {}

Machine::~Machine() = default;

void Machine::reset(const Setup &setup)
{
    if (running == &st_->core) {
        std::fprintf(stderr, "virtual PC: reset while a program runs\n");
        std::abort();
    }
    Core &c = st_->core;
    Core::Kept kept = c.release();
    std::destroy_at(&c);
    std::construct_at(&c, *this, setup, std::move(kept));
}

Nanos Machine::now() const { return st_->core.now; }

void Machine::at(Nanos when, std::function<void()> fn)
{
    Core &c = st_->core;
    c.events.add(std::max(when, c.now), std::move(fn));
}

peer::End &Machine::line(int uart) { return st_->core.uart[uart & 3]->peerend(); }

void Machine::setlinedelay(int uart, Nanos topeer, Nanos frompeer)
{
    st_->core.uart[uart & 3]->setdelay(topeer, frompeer);
}

std::uint16_t Machine::comword(int com) const { return st_->core.comword(com); }

Result Machine::run(int (*entry)(int, char **), const std::vector<std::string> &args)
{
    int status = 0;
    // Tells a return from main apart from a pcexit or pcabort, whose throw skips the line that
    // sets it.
    bool returned = false;
    Result r = exec([&] {
        std::vector<std::string> words{"KRONDAL.EXE"};
        words.insert(words.end(), args.begin(), args.end());
        // The pointers lead into the strings in words, which must not change until entry returns.
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (st_->core.trace) {
            std::string line;
            for (auto &w : words) line += " " + w;
            traceline(st_->core, TraceRun, "starts:%s", line.c_str());
        }
        status = entry(static_cast<int>(words.size()), argv.data());
        returned = true;
        if (st_->core.trace) traceline(st_->core, TraceRun, "ends: return from main, status %d", status);
    });
    if (returned) r.status = status;  // the return of main is an exit
    return r;
}

Result Machine::exec(const std::function<void()> &body)
{
    Core &c = st_->core;
    if (running) {
        std::fprintf(stderr, "virtual PC: a program is already running\n");
        std::abort();
    }
    reloadstatics();
    c.newresult();
    c.brkon = c.dosstop = false;  // a new program has its handlers from DOS
    c.inpos = 0;
    std::clearerr(c.in);
    c.anchor();
    running = &c;
    ++started;
    // The destructor runs on every way out, also when an exception other than ProgramEnd passes
    // through; without it running would stay set and the next exec would abort.
    struct Leave {
        Core &c;
        ~Leave()
        {
            c.closefiles();  // as DOS closes a program's files at its end
            running = nullptr;
        }
    } leave{c};
    try {
        body();
    } catch (const ProgramEnd &end) {
        c.result.status = end.status;
        c.result.aborted = end.aborted;
        if (c.trace) traceline(c, TraceRun, "ends: %s, status %d", end.aborted ? "abnormal end" : "exit", end.status);
    }
    c.drain();
    if (c.trace) tracedone(c);
    return c.result;
}

void Machine::idle(Nanos span)
{
    Core &c = st_->core;
    if (running != &c) c.anchor();  // a program's run keeps its own pacing
    c.step(c.now + span);
}

std::uint64_t Machine::runs() { return started; }

double Machine::trueutc() const { return st_->core.setup.utc + double(st_->core.now) * 1e-9; }

double Machine::truelocal() const { return st_->core.localat(st_->core.now); }

double Machine::dosminustrue() const { return st_->core.dosseconds() - truelocal(); }

double Machine::cmosminustrue() const { return st_->core.cmosseconds() - truelocal(); }

std::uint8_t Machine::rtcdst() const { return st_->core.cmosdst; }

bool Machine::rtcrunning() const
{
    const Core &c = st_->core;
    return c.setup.rtc == Setup::RtcOk || (c.setup.rtc == Setup::RtcCarry && c.rtcstarted);
}

std::uint32_t Machine::ticks() const
{
    Core &c = st_->core;
    return c.tickcount();
}

const std::vector<LptWrite> &Machine::lptwrites() const { return st_->core.lptwrites; }

int Machine::pulses() const { return st_->core.pulses; }

std::uint64_t Machine::calls() const { return st_->core.calls; }

const std::string &Machine::sent(int uart) const { return st_->core.uart[uart & 3]->sent(); }

int Machine::overruns(int uart) const { return st_->core.uart[uart & 3]->overruns(); }

void Machine::watch(int uart, std::function<void(std::uint8_t)> fn) { st_->core.uart[uart & 3]->watch = std::move(fn); }

void Machine::watchsets(std::function<void(const ClockSet &)> fn) { st_->core.setwatch = std::move(fn); }

// A change of the set-up may change what a read shows.
Setup &Machine::setup()
{
    // The mark is made as the reference is handed out, so a later change should fetch it again
    // through this method.
    st_->core.changed = st_->core.now;
    return st_->core.setup;
}

void Machine::setlpt(Setup::Lpt state) { setup().lpt = state; }

void Machine::setdiskfree(long bytes) { setup().diskfree = bytes; }

}  // namespace vpc

// ---- Program end ------------------------------------------------------------

void pcexit(int status) { throw vpc::ProgramEnd{status, false}; }

// ---- The user's break: the program's own handlers ------------------------------

void pcbrkon(void)
{
    vpc::Core &c = vpc::current();
    c.brkon = true;
    if (c.trace) vpc::traceline(c, vpc::TraceRun, "the program takes the user's break over");
}

int16_t pcbreak(void)
{
    vpc::Core &c = vpc::current();
    // 130 needs both the key press and the handler taken over. The mark is not cleared here, so
    // later calls report the break again.
    int16_t status = c.brkon && c.brkseen ? 130 : 0;
    if (c.trace && status) vpc::traceline(c, vpc::TraceRun, "the program sees the break");
    return status;
}

void pcabort(void)
{
    std::fputs("Abnormal program termination\r\n", conerr());
    throw vpc::ProgramEnd{3, true};
}
