// Whole calls of the DOS program in DOSBox against dorpsim's time
// service. DOSBox's clocks start 30 s behind the zone of the
// configuration, and DOSBox keeps its clocks as they run whatever the
// program sets, so the comparison measures that known error.
#include "tests/support/dos_fixture.h"

namespace {

using namespace dostest;

// How COM1 reaches the service. KRONDAL.COM goes through DOSBox's own
// Hayes modem. DOSBox's BIOS cannot receive through that modem once it is
// online (INT 14h function 02h reports a time-out while function 03h shows
// a character waiting), so KRONDALB.COM goes through DOSBox's null-modem
// wire to dorpsim's modem instead.
struct Wiring {
    std::vector<std::string> dorpargs;
    bool dosboxmodem;
};
#ifdef KRONDALB
const Wiring kWiring{{"--dial-time", "2"}, false};
#else
const Wiring kWiring{{"--service-only"}, true};
#endif
const char kNumber[] = "T5551234";

int records(const std::string &dif) { return calltest::count(dif, "\r\n"); }

const char kTest[] = "DosCall.WholeCallAsOnTheVirtualPcThenTheRateFromItsRecord";

// The two calls in one DOSBox; the dial text kept in DIAL.TXT.
[[maybe_unused]] const bool kPlayed = played::add(kTest, [](const fs::path &dir) -> std::string {
    if (!dosbox::unavailable({kProgram, kStackProgram}).empty()) return "";
    dosbox::Session s(dir);
    std::vector<std::string> args = kWiring.dorpargs;
    args.insert(args.end(), {"--calls", "2", "--verbose"});
    Dorpsim dorp(s.dir(), args);
    if (dorp.port().empty()) return "dorpsim gave no port: " + dorp.out();
    std::string dial = kWiring.dosboxmodem ? "T127.0.0.1:" + dorp.port() : kNumber;
    s.put("DIAL.TXT", dial);
    s.serial[0] = kWiring.dosboxmodem ? "modem" : nullmodem(dorp.port());
    s.tz = kBehind;
    s.install(kProgram);
    s.install(kStackProgram);
    s.put("FIRST.CFG", calltest::cfgfile(dial, "1ebnsa"));
    s.put("SECOND.CFG", calltest::cfgfile(dial, "1ebnsA"));
    s.line("copy FIRST.CFG KRONDAL.CFG");
    s.run(kProgram + ".COM -d", "A");
    s.line("copy KRONDAL.DIF FIRST.DIF");
    s.line("copy SECOND.CFG KRONDAL.CFG");
    s.run(kStackProgram + ".COM", "B");
    return s.start(std::chrono::seconds(200)) ? "" : "DOSBox did not end";
});

TEST(DosCall, WholeCallAsOnTheVirtualPcThenTheRateFromItsRecord)
{
    std::string why = dosbox::unavailable({kProgram, kStackProgram});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(played::problem(kTest), "");
    dosbox::Session s(played::folder(kTest), false);
    std::string dial = s.get("DIAL.TXT");

    // The first call, with -d, prints what the virtual PC prints for the
    // same configuration, apart from the times and the modem's own texts.
    std::string dos = untext(s.out("A"));
    EXPECT_EQ(s.status("A"), 0) << dos;
    diftest::Disk disk;
    calltest::Call vpc = onvpc(disk, {"--", "-d"}, calltest::cfgfile(kNumber, "1ebnsa"));
    std::string same = std::regex_replace(dos, std::regex(dial), kNumber);
    EXPECT_EQ(loopless(timeless(same)), loopless(timeless(vpc.r.out)));
    EXPECT_NE(dos.find(" count=1 osec="), std::string::npos) << dos;

    // DOSBox does not let a program set its clocks, and the program says so.
    EXPECT_EQ(calltest::count(dos, "\n Computer clock could not be set.\n CMOS clock could not be set."), 1) << dos;
    calltest::Comparison k = calltest::comparison(dos);
    ASSERT_TRUE(k.found) << dos;
    EXPECT_LE(k.computer, -kBehindBy + calltest::kTick + 0.0005) << dos;  // as printed, to the ms
    EXPECT_GE(k.computer, -kBehindBy - calltest::kTick - kLag) << dos;
    calltest::expectticks(k);
    ASSERT_TRUE(k.cmosfound) << dos;
    EXPECT_NEAR(k.cmos, -kBehindBy, 1.0);
    std::printf("DOSBox computer clock measured %.3f s against %.0f s behind\n", k.computer, -kBehindBy);

    // Its record, in text mode: the one before the set. A set that took on
    // neither clock left nothing new to record, so there is no second one,
    // and the second call's rate is from this one.
    std::string first = s.get("FIRST.DIF");
    EXPECT_EQ(records(first), 1) << first;
    // The same bounds as the comparison's: within a tick ahead of 30 s
    // behind, or up to DOSBox's lag further behind.
    const std::string record = "(\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  -(29\\.9[4-9]\\d|3[01]\\.\\d\\d\\d)s   -(29|3[01])\\.00s\r\n";
    EXPECT_TRUE(std::regex_search(first, std::regex("^[ \\d]" + record + "$"))) << first;
    std::string second = untext(s.out("B"));
    EXPECT_EQ(s.status("B"), 0) << second;
    EXPECT_EQ(calltest::count(second, "\n Approximate rate offset= "), 2) << second;
    // The stack never reached the zeroed data, with room to spare.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(second, m, std::regex("\nstack: (\\d+) bytes used, (\\d+) never reached\n$"))) << second;
    EXPECT_GT(std::stoi(m[2]), 4096) << second;
    std::printf("%s stack: %s bytes used, %s never reached\n", kProgram.c_str(), m[1].str().c_str(), m[2].str().c_str());
    std::string dif = s.get("KRONDAL.DIF");
    EXPECT_EQ(records(dif), 2) << dif;
    EXPECT_EQ(dif.substr(0, first.size()), first);
    // DOSBox ignores the sets: each rate is that of a clock never set, as
    // near 0 as DOSBox's lag and a tick (the CMOS clock: its second) allow
    // over the time between the records.
    std::vector<double> rate = calltest::rates(second);
    std::vector<calltest::Record> rec = calltest::records(dif);
    ASSERT_EQ(rate.size(), 2u) << second;
    ASSERT_EQ(rec.size(), 2u) << dif;
    double days = (rec[1].time - rec[0].time) / 86400.0;
    ASSERT_GT(days, 0.0) << dif;
    EXPECT_NEAR(rate[0], 0.0, (kLag + 2 * calltest::kTick) / days) << second;
    EXPECT_NEAR(rate[1], 0.0, 2.0 / days) << second;
    std::printf("rates after %.0f s: %.3f and %.3f s/day\n", days * 86400, rate[0], rate[1]);
    if (!HasFailure()) fs::remove_all(s.dir());
}

}  // namespace
