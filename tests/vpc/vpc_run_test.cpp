// Running a program on the virtual PC: its end, its static records, its
// console, the cost of its calls in virtual time, the peers' events, the
// printer port and real-time pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/vpc/machine.h"

namespace {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

// A static record of this "program", reloaded before every run.
PCDATA int16_t record[3] = {5, 6, 7};

TEST(VpcRun, EveryRunStartsFromTheBuiltInStaticRecords)
{
    vpc::Machine m;
    m.exec([] {
        EXPECT_EQ(record[0], 5);
        record[0] = 9;
        record[2] = -1;
    });
    EXPECT_EQ(record[0], 9);  // the run's changes stay until the next run
    vpc::Machine other;
    other.exec([] {
        EXPECT_EQ(record[0], 5);
        EXPECT_EQ(record[2], 7);
        record[1] = 0;
    });
    m.exec([] { EXPECT_EQ(record[1], 6); });
}

TEST(VpcRun, ProgramEnds)
{
    vpc::Machine m;
    bool after = false;
    vpc::Result r = m.exec([&] {
        fputs("before", conout());
        pcabort();
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "before");
    EXPECT_EQ(r.err, "Abnormal program termination\r\n");

    r = m.exec([&] {
        fputs("\n Port COM3 not present in configuration.", conout());
        pcexit(2);
    });
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "\n Port COM3 not present in configuration.");  // output of this run only
    EXPECT_EQ(r.err, "");

    r = m.exec([] {});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.aborted);
}

int program(int argc, char **argv)
{
    fprintf(conout(), "%d", argc);
    for (int i = 0; i < argc; ++i) fprintf(conout(), " [%s]", argv[i]);
    fprintf(conerr(), "e\n");
    if (argc > 1 && std::strcmp(argv[1], "-x") == 0) pcexit(4);
    return argc > 1 ? 1 : 0;
}

TEST(VpcRun, RunPassesTheCommandLineAndTakesTheStatus)
{
    vpc::Machine m;
    vpc::Result r = m.run(program, {"-d"});
    EXPECT_EQ(r.status, 1);  // the return of main
    EXPECT_EQ(r.out, "2 [KRONDAL.EXE] [-d]");
    EXPECT_EQ(r.err, "e\n");  // no line-end translation on the console
    EXPECT_EQ(m.run(program, {}).out, "1 [KRONDAL.EXE]");
    EXPECT_EQ(m.run(program, {"-x"}).status, 4);
}

TEST(VpcRun, StandardInputComesFromTheScriptAfreshEachRun)
{
    vpc::Setup s;
    s.stdintext = "y\nn";
    vpc::Machine m(s);
    for (int run = 0; run < 2; ++run) {
        std::string got;
        m.exec([&] {
            int c;
            while ((c = fgetc(conin())) != EOF) got += static_cast<char>(c);
        });
        EXPECT_EQ(got, "y\nn");
    }
}

// Each call kind costs its own fixed time.
TEST(VpcRunCost, CallsCostTheirKindsTime)
{
    vpc::Setup s;
    s.portcost = 3;
    s.bioscost = 70;
    s.doscost = 1100;
    s.filecost = 50000;
    struct Case {
        const char *name;
        std::function<void()> call;
        Nanos cost;
    };
    DosTime t;
    DosDate d;
    RtcTime rt;
    const Case cases[] = {
        {"inportb", [] { inportb(0x3FD); }, 3},
        {"outportb", [] { outportb(0x3FF, 0); }, 3},
        {"peekw", [] { peekw(0x40, 0); }, 3},
        {"biosticks", [] { biosticks(nullptr); }, 70},
        {"rtcgettime", [&] { rtcgettime(&rt); }, 70},
        {"int14stat", [] { int14stat(0); }, 70},
        {"dosgettime", [&] { dosgettime(&t); }, 1100},
        {"dosgetdate", [&] { dosgetdate(&d); }, 1100},
        {"console write", [] { fputs("x", conout()); }, 1100},
    };
    vpc::Machine m(s);
    m.exec([&] {
        for (const Case &c : cases) {
            Nanos t0 = m.now();
            for (int i = 0; i < 10; ++i) c.call();
            EXPECT_EQ(m.now() - t0, 10 * c.cost) << c.name;
        }
    });
}

// A loop that polls the tick count until it changes ends, and two loops
// that make the same calls per poll count the same polls for one tick.
TEST(VpcRunCost, PollingLoopsProgressAndCostTheSamePerPoll)
{
    vpc::Machine m;
    m.exec([&] {
        auto poll = [](uint16_t ref) {
            long n = 0;
            while (static_cast<uint16_t>(biosticks(nullptr)) == ref) ++n;
            return n;
        };
        poll(static_cast<uint16_t>(biosticks(nullptr)));
        long first = poll(static_cast<uint16_t>(biosticks(nullptr)));
        long second = poll(static_cast<uint16_t>(biosticks(nullptr)));
        double pertick = 65536.0 * 1e9 / 1193182.0 / double(m.setup().bioscost);
        EXPECT_NEAR(first + 2, pertick, 1);  // with the reference read and the one that saw the edge
        EXPECT_LE(std::abs(first - second), 1);
    });
}

TEST(VpcRunEvents, RunInTimeOrderThenInTheOrderScheduled)
{
    vpc::Machine m;
    std::vector<std::string> log;
    auto note = [&](const char *what) { return [&, what] { log.push_back(what + std::string("@") + std::to_string(m.now())); }; };
    m.at(200, note("b"));
    m.at(100, note("a"));
    m.at(200, note("c"));
    m.at(200, [&] {
        m.at(150, note("late"));  // already past: runs next, at the time it is
        m.at(250, note("d"));
    });
    m.idle(1000);
    EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b@200", "c@200", "late@200", "d@250"}));
    EXPECT_EQ(m.now(), 1000);
}

TEST(VpcRunLpt, DataRegisterReadsBackAndWritesAreRecorded)
{
    struct Case {
        vpc::Setup::Lpt lpt;
        uint8_t reads;  // after writing 0x21
        bool recorded;
    };
    const Case cases[] = {{vpc::Setup::LptPresent, 0x21, true},
                          {vpc::Setup::LptDead, 0xFF, true},
                          {vpc::Setup::LptAbsent, 0xFF, false}};
    for (const Case &c : cases) {
        vpc::Machine m;
        m.setlpt(c.lpt);
        std::vector<Nanos> times;
        m.exec([&] {
            const uint8_t values[] = {0x21, 0x00, 0x01, 0x01, 0x02, 0x03, 0x00};
            for (uint8_t v : values) {
                times.push_back(m.now() + m.setup().portcost);
                outportb(0x378, v);
                if (v == 0x21) {
                    EXPECT_EQ(inportb(0x378), c.reads);
                }
            }
        });
        if (!c.recorded) {
            EXPECT_TRUE(m.lptwrites().empty());
            EXPECT_EQ(m.pulses(), 0);
            continue;
        }
        ASSERT_EQ(m.lptwrites().size(), 7u);
        EXPECT_EQ(m.lptwrites()[2].value, 0x01);
        for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(m.lptwrites()[i].at, times[i]);
        EXPECT_EQ(m.pulses(), 3);  // D0 rises at 0x21, the first 0x01 and 0x03
    }
}

TEST(VpcRunRealtime, VirtualTimeKeepsBehindTheWallClock)
{
    vpc::Setup s;
    s.realtime = true;
    vpc::Machine m(s);
    auto t0 = std::chrono::steady_clock::now();
    m.exec([&] { m.idle(60 * kMs); });
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(60));
    vpc::Machine fast;
    t0 = std::chrono::steady_clock::now();
    fast.idle(3600 * kSec);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
}

}  // namespace
