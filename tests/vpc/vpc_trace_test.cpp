// The virtual PC's trace (KRONDAL_TRACE): what each category shows, with
// the virtual time of each call, on standard error; nothing when unset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/diflog_fixture.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "platform/vpc/machine.h"
#include "tests/support/scenario.h"
#include "tests/support/tracehint.h"
#include "tests/support/vpc_seen.h"

namespace {

// KRONDAL_TRACE for one test, as the machines made in it read it.
struct TraceEnv {
    explicit TraceEnv(const char *value)
    {
        if (value) setenv("KRONDAL_TRACE", value, 1);
        else unsetenv("KRONDAL_TRACE");
    }
    ~TraceEnv() { unsetenv("KRONDAL_TRACE"); }
};

// What went to standard error while `body` ran.
template <typename F>
std::string stderrof(F body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// Each line of the trace, given to fn(virtual seconds, category and what
// happened), the repeats it held back given again as the lines they stand
// for (at the time of their summary). A whole call has millions of them:
// no regular expression per line.
void eachline(const std::string &trace, const std::function<void(double, const std::string &)> &fn)
{
    static const std::regex repeat(R"(\.\.\.   the (line|(\d) lines) above (\d+) more times?)");
    std::vector<std::string> last;  // the latest lines, up to a round's worth
    std::size_t from = 0;
    while (from < trace.size()) {
        std::size_t to = trace.find('\n', from);
        ASSERT_NE(to, std::string::npos) << "a line without its end: " << trace.substr(from);
        std::string text = trace.substr(from, to - from);
        from = to + 1;
        // The time, right-aligned in 11 places with 6 decimals, and a space.
        ASSERT_TRUE(text.size() > 12 && text[4] == '.' && text[11] == ' ') << text;
        double at = std::stod(text.substr(0, 11));
        std::string what = text.substr(12);
        std::smatch r;
        if (what.starts_with("...") && std::regex_match(what, r, repeat)) {
            std::size_t period = r[2].matched ? std::stoul(r[2]) : 1;
            ASSERT_GE(last.size(), period) << text;
            std::vector<std::string> round(last.end() - static_cast<std::ptrdiff_t>(period), last.end());
            for (long n = std::stol(r[3]); n > 0; --n)
                for (const std::string &l : round) fn(at, l);
            continue;
        }
        fn(at, what);
        last.push_back(what);
        if (last.size() > 4) last.erase(last.begin());
    }
}

// A whole default call, traced by uart and clock: every byte the program
// wrote to the UART is there in order, each byte it read is the one that
// had arrived last at the time shown, the tick counts read are the
// clock's at the times shown, and the CMOS sets stand at the times they
// were made; nothing of the other categories.
TEST(VpcTrace, CallShowsTheUartAndTheClockAtTheirTimes)
{
    TraceEnv env("uart,clock");
    diftest::Disk disk;
    scenario::Options o;
    ASSERT_EQ(scenario::parse({"--utc", "1997-12-08 17:00:00", "--clock-offset", "180"}, o), "");
    o.setup.diskdir = disk.dir.string();
    o.setup.skipidle = true;  // the loops passed over: a trace of thousands of lines, not millions
    std::vector<std::pair<double, char>> arrived;  // virtual seconds, byte
    std::string sent;
    std::vector<vpc::ClockSet> sets;
    vpc::Result r;
    std::string trace = stderrof([&] {
        scenario::Call call(o);
        vpc::Machine &m = call.machine();
        m.watch(call.uart(), [&](std::uint8_t b) { arrived.push_back({double(m.now()) * 1e-9, char(b)}); });
        m.watchsets([&](const vpc::ClockSet &s) { sets.push_back(s); });
        r = call.run(krondal);
        sent = m.sent(call.uart());
    });
    ASSERT_EQ(r.status, 0) << r.out;
    auto dosset = std::find_if(sets.begin(), sets.end(),
                               [](const vpc::ClockSet &s) { return s.kind == vpc::ClockSet::DosTime; });
    ASSERT_NE(dosset, sets.end());
    double setat = double(dosset->at) * 1e-9;
    // The tick count from power-on (10:03:00 local on the DOS clock) at
    // 1193182 / 65536 a second, up to the DOS clock's set (the CMOS clock
    // may be set first).
    double tick0 = (10 * 3600 + 3 * 60) * double(pc::kTicksPerDay) / 86400;

    std::string written, read;
    std::vector<std::string> rtcsets;
    long lines = 0, ticks = 0;
    double latest = 0;
    std::size_t next = 0;  // the first byte not yet arrived
    auto lastbefore = [&](double t) {
        while (next < arrived.size() && arrived[next].first <= t) ++next;
        return next ? arrived[next - 1].second : '\0';
    };
    eachline(trace, [&](double at, const std::string &what) {
        ++lines;
        EXPECT_TRUE(what.starts_with("uart  ") || what.starts_with("clock ")) << what;
        EXPECT_GE(at, latest) << what;
        latest = at;
        if (what.starts_with("uart  out 3F8 ") && what.find(" THR") == 16)
            written += char(std::stoi(what.substr(14, 2), nullptr, 16));
        if (what.starts_with("uart  in  3F8 ") && what.find(" RBR") == 16) {
            char b = char(std::stoi(what.substr(14, 2), nullptr, 16));
            read += b;
            // The time shown is rounded to the microsecond.
            char early = lastbefore(at - 0.6e-6), late = lastbefore(at + 0.6e-6);
            EXPECT_TRUE(b == early || b == late) << what << " at " << at;
        }
        static const std::string tickread = "clock 00h tick count -> ";
        if (what.starts_with(tickread) && at < setat) {
            double n = std::stod(what.substr(tickread.size()));
            double expect = tick0 + at * double(pc::kPitHz) / pc::kPitDiv;
            EXPECT_LE(n, expect + 1e-4) << what << " at " << at;  // the rounding is 2e-5 of a tick
            EXPECT_GT(n, expect - 1 - 1e-4) << what << " at " << at;
            ++ticks;
        }
        if (what.starts_with("clock 03h") || what.starts_with("clock 05h")) {
            char t[32];
            std::snprintf(t, sizeof t, "%.6f ", at);
            rtcsets.push_back(t + what);
        }
    });
    EXPECT_GT(lines, 100000);
    EXPECT_GT(ticks, 1000);
    EXPECT_EQ(written, sent);
    EXPECT_NE(read.find("CONNECT 1200\r\n"), std::string::npos) << read;

    // Each CMOS set at its time, in the trace's order.
    std::vector<std::string> expected;
    for (const vpc::ClockSet &s : sets) {
        char text[96];
        if (s.kind == vpc::ClockSet::RtcTime)
            std::snprintf(text, sizeof text, "%.6f clock 03h set RTC time %02d:%02d:%02d dst %d -> CF %u",
                          double(s.at) * 1e-9, s.v[0], s.v[1], s.v[2], s.v[3], s.status);
        else if (s.kind == vpc::ClockSet::RtcDate)
            std::snprintf(text, sizeof text, "%.6f clock 05h set RTC date %04d-%02d-%02d -> CF %u",
                          double(s.at) * 1e-9, s.v[0], s.v[1], s.v[2], s.status);
        else
            continue;
        expected.push_back(text);
    }
    EXPECT_EQ(rtcsets, expected);
    EXPECT_EQ(expected.size(), 2u);
}

// The trace only looks: a call traced in every category is the call untraced.
TEST(VpcTrace, ATracedCallIsTheSameCall)
{
    auto call = [](const char *asked) {
        TraceEnv env(asked);
        scenario::Options o;
        o.setup.skipidle = true;
        seentest::Seen s;
        std::string trace = stderrof([&] {
            s = seentest::call({"--clock-offset", "-75", "--", "-d"}, seentest::cfgwith("1ebnsAn"), o);
        });
        EXPECT_EQ(trace.empty(), asked == nullptr) << trace.substr(0, 200);
        // Polling passed over, which a trace of every category tells.
        static const std::regex idle(" idle  \\d+ rounds of [234] reads passed over\n");
        EXPECT_EQ(std::regex_search(trace, idle), asked != nullptr);
        return s;
    };
    seentest::Seen plain = call(nullptr), traced = call("all");
    seentest::same(traced, plain);
    EXPECT_EQ(traced.calls, plain.calls);
    EXPECT_NE(plain.r.out.find("Computer clock set."), std::string::npos) << plain.r.out;
}

TEST(VpcTrace, NothingWhenUnsetOrEmpty)
{
    for (const char *value : {static_cast<const char *>(nullptr), ""}) {
        TraceEnv env(value);
        diftest::Disk disk;
        scenario::Options o;
        ASSERT_EQ(scenario::parse({"--utc", "1997-12-08 17:00:00"}, o), "");
        o.setup.diskdir = disk.dir.string();
        vpc::Result r;
        std::string trace = stderrof([&] {
            scenario::Call call(o);
            r = call.run(krondal);
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(trace, "") << (value ? "empty" : "unset");
    }
}

// A few calls of each kind, one after the other from power-on (10:00:00
// local, which the DOS clock shows as the tick edge before it, 09:59:59.98),
// each at the time its cost brings it to: a port access 1 us, a BIOS call
// 5 us, a DOS call 10 us, a file's open and close 20 us.
void calls()
{
    DosTime t;
    dosgettime(&t);                          // 0.000010
    int14init(0, 0x83);                      // 0.000015, COM1 at 1200 bit/s
    int14send(0, 'A');                       // 0.000020 and the BIOS's wait: no DSR, a second
    int14recv(3);                            // COM4: not listed
    outportb(0x3FB, 0x83);                   // +1 us
    outportb(0x3F8, 0x0C);                   //  9600 bit/s
    inportb(0x3FD);
    outportb(0x378, 0x01);
    inportb(0x3EE);                          // no card at 3E8
    peekw(0x40, 0x08);
    biosticks(nullptr);
    RtcTime rt{0x10, 0x00, 0x01, 0};
    rtcsettime(&rt);
    DosDate d{1997, 12, 8, 0};
    dossetdate(&d);
    FILE *f = dosopen("t.txt", "wt");
    fputs("ab\n", f);
    fclose(f);
    dosopen("none.txt", "rt");
    dosopen("RO.TXT", "at");                 // read-only
    fputs("hi\n", conout());
    pcexit(2);
}

TEST(VpcTrace, EachCallWithItsTime)
{
    struct Case {
        const char *asked;
        std::string trace;
    };
    const std::string int14 =
        "   0.000015 int14 COM1 00h init 83 -> AX 6000\n"
        "   1.000020 int14 COM1 01h send 41 'A' -> AX 8041 time-out\n"
        "   1.000025 int14 COM4 02h receive -> AX 0200 (no port in the BIOS data area)\n";
    const std::string ports =
        "   1.000026 uart  out 3FB 83 LCR 8N1 DLAB\n"
        "   1.000027 uart  out 3F8 0C DLL divisor 12, 9600 bit/s\n"
        "   1.000028 uart  in  3FD 60 LSR TEMT THRE\n"
        "   1.000029 lpt   out 378 01 D0 high\n"
        "   1.000030 port  in  3EE FF (no card answers)\n"
        "   1.000031 bda   0040:0008 0378\n";
    const std::string clock =
        "   1.000036 clock 00h tick count -> 655451 midnight 0\n"
        "   1.000041 clock 03h set RTC time 10:00:01 dst 0 -> CF 0\n";
    const std::string dos = "   0.000010 dos   2Ch get time -> 09:59:59.98\n"
                            "   1.000051 dos   2Bh set date 1997-12-08 -> AL 00\n";
    const std::string file =
        "   1.000071 file  open t.txt \"wt\"\n"
        "   1.000081 file  write t.txt 3 \"ab\\n\"\n"
        "   1.000101 file  close t.txt\n"
        "   1.000121 file  open none.txt \"rt\" -> DOS error 2\n"
        "   1.000141 file  open RO.TXT \"at\" -> DOS error 5\n";
    const std::string con = "   1.000151 con   out 3 \"hi\\n\"\n";
    const std::string run = "   1.000151 run   ends: exit, status 2\n";
    const Case cases[] = {
        {"int14", int14},
        {"uart,lpt,port,bda", ports},
        {"clock", clock},
        {"dos", dos},
        {"file", file},
        {"con,run", con + run},
        {"dos,int14", dos.substr(0, dos.find('\n') + 1) + int14 + dos.substr(dos.find('\n') + 1)},
    };
    for (const Case &c : cases) {
        TraceEnv env(c.asked);
        diftest::Disk disk;
        std::string trace = stderrof([&] {
            vpc::Setup s;
            s.diskdir = disk.dir.string();
            s.readonly = {"ro.txt"};
            vpc::Machine m(s);
            m.exec(calls);
        });
        EXPECT_EQ(trace, c.trace) << c.asked;
    }
}

// What reaches a UART from the line, as it arrives: each byte and what
// became of it in each kind of receiver while the program does not read
// (an 8250's register overrun, a FIFO's bytes held and then lost, an
// emulator's line held), each move of the far end's lines.
TEST(VpcTrace, LineShowsWhatArrives)
{
    TraceEnv env("line");
    for (std::uint8_t rx : {0, 1, 2}) {  // Uart::Rx8250, RxFifo, RxHeld
        const int n = 17;                 // one more than a FIFO keeps
        std::string trace = stderrof([&] {
            vpc::Setup s;
            s.uartrx = rx;
            vpc::Machine m(s);
            peer::End &modem = m.line(0);
            modem.setspeed(1200);
            m.exec([&] {
                outportb(0x3FB, 0x83);  // 1200 bit/s, 8N1: from 0.000004 on
                outportb(0x3F8, 0x60);
                outportb(0x3F9, 0x00);
                outportb(0x3FB, 0x03);
                for (int k = 0; k < n; ++k) modem.send(static_cast<std::uint8_t>('a' + k));
                modem.setlines(peer::kDsr | peer::kCts);
                while (m.now() < 150 * peer::kMs) biosticks(nullptr);
                modem.setlines(0);
            });
        });
        // A character takes 8.333 ms at 1200 bit/s.
        std::string expected = "   0.000004 line  3F8 lines: DSR CTS\n";
        for (int k = 0; k < n; ++k) {
            char fate[48] = "";
            char before = static_cast<char>('a' + k - 1), now = static_cast<char>('a' + k);
            if (k > 0 && rx == 0) std::snprintf(fate, sizeof fate, " (overran %02X '%c', not read)", before, before);
            else if (k > 0 && (rx == 2 || k < 16))
                std::snprintf(fate, sizeof fate, " (held: %d behind the register)", k);
            else if (k > 0) std::snprintf(fate, sizeof fate, " (lost: the FIFO is full)");
            char line[96];
            std::snprintf(line, sizeof line, "%11.6f line  3F8 <- %02X '%c'%s\n", 0.000004 + (k + 1) * 10.0 / 1200, now,
                          now, fate);
            expected += line;
        }
        expected += "   0.150004 line  3F8 lines: none\n";
        EXPECT_EQ(trace, expected) << "receiver " << int(rx);
    }
}

// A loop that reads the same round after round shows two rounds, then
// how many more; a round broken off is shown as it went.
TEST(VpcTrace, RepeatsAreCounted)
{
    TraceEnv env("uart,bda");
    std::string trace = stderrof([] {
        vpc::Machine m;
        m.exec([] {
            for (int i = 0; i < 1000; ++i) inportb(0x3FD);
            for (int i = 0; i < 10; ++i) {
                inportb(0x3FD);
                inportb(0x3FE);
            }
            inportb(0x3FD);
            peekw(0x40, 0);
        });
    });
    EXPECT_EQ(trace,
              "   0.000001 uart  in  3FD 60 LSR TEMT THRE\n"
              "   0.000002 uart  in  3FD 60 LSR TEMT THRE\n"
              "   0.001001 ...   the line above 999 more times\n"  // the first of the next loop's too
              "   0.001002 uart  in  3FE 00 MSR\n"
              "   0.001003 uart  in  3FD 60 LSR TEMT THRE\n"
              "   0.001004 uart  in  3FE 00 MSR\n"
              "   0.001020 ...   the 2 lines above 8 more times\n"
              "   0.001021 uart  in  3FD 60 LSR TEMT THRE\n"
              "   0.001022 bda   0040:0000 03F8\n");
    long n = 0;
    eachline(trace, [&](double, const std::string &) { ++n; });
    EXPECT_EQ(n, 1000 + 10 * 2 + 1 + 1);
}

TEST(VpcTrace, AWordThatNamesNoCategoryIsTold)
{
    TraceEnv env("bda,uarts");
    std::string trace = stderrof([] {
        vpc::Machine m;
        m.exec([] { peekw(0x40, 2); });
        vpc::Machine again;
        again.exec([] { peekw(0x40, 4); });
    });
    EXPECT_EQ(trace,
              "KRONDAL_TRACE: no category \"uarts\" "
              "(there are all,uart,line,lpt,port,bda,int14,clock,dos,file,con,run,idle)\n"
              "   0.000001 bda   0040:0002 02F8\n"
              "   0.000001 bda   0040:0004 0000\n");
}

// The hint of a failing test: a test that fails on purpose, made only in
// a run of this program that asks for it, and the runs that ask.
// One runs a program on the virtual PC, one does not.
class FailsOnPurpose : public testing::Test {
public:
    explicit FailsOnPurpose(bool onvpc) : onvpc_(onvpc) {}

private:
    void TestBody() override
    {
        if (onvpc_) vpc::Machine().exec([] { peekw(0x40, 0); });
        ADD_FAILURE() << "on purpose";
    }
    bool onvpc_;
};
const bool onpurpose = std::getenv("KRONDAL_HINT_CHILD") &&
                       testing::RegisterTest("VpcTraceHint", "FailsOnPurpose", nullptr, nullptr, __FILE__, __LINE__,
                                             []() -> testing::Test * { return new FailsOnPurpose(true); }) &&
                       testing::RegisterTest("VpcTraceHint", "FailsOffTheVpc", nullptr, nullptr, __FILE__, __LINE__,
                                             []() -> testing::Test * { return new FailsOnPurpose(false); });

// Standard output of this program run again on one test alone.
std::string childout(const char *filter)
{
    setenv("KRONDAL_HINT_CHILD", "1", 1);
    std::string cmd = "'" + tracehint::program() + "' --gtest_filter=" + filter + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> p(popen(cmd.c_str(), "r"), pclose);
    std::string out;
    char buf[4096];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
    unsetenv("KRONDAL_HINT_CHILD");
    return out;
}

TEST(VpcTrace, AFailingTestSaysHowToTraceIt)
{
    std::string hint = "to trace this call: KRONDAL_TRACE=all " + tracehint::program() +
                       " --gtest_filter='VpcTraceHint.FailsOnPurpose' 2>trace.txt  (or some of uart,";
    {
        TraceEnv env(nullptr);
        std::string out = childout("VpcTraceHint.FailsOnPurpose");
        std::size_t at = out.find(hint), failed = out.find("[  FAILED  ] VpcTraceHint.FailsOnPurpose");
        EXPECT_NE(at, std::string::npos) << out;
        EXPECT_LT(at, failed) << out;
        // A test that passes says nothing of it, nor one that ran nothing on the virtual PC.
        EXPECT_EQ(childout("VpcTrace.AWordThatNamesNoCategoryIsTold").find("to trace"), std::string::npos);
        std::string off = childout("VpcTraceHint.FailsOffTheVpc");
        EXPECT_NE(off.find("[  FAILED  ] VpcTraceHint.FailsOffTheVpc"), std::string::npos) << off;
        EXPECT_EQ(off.find("to trace"), std::string::npos) << off;
    }
    // Nor does one run with the trace on already.
    TraceEnv env("run");
    EXPECT_EQ(childout("VpcTraceHint.FailsOnPurpose").find("to trace"), std::string::npos);
}

}  // namespace
