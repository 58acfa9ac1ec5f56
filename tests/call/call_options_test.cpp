// The runners' options and the port they wire from krondal.cfg.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/diflog_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/tracehint.h"

namespace {

// Without err the arguments must parse, and a message fails the test; with err the caller judges
// the message itself. The check does not stop the test, so the options come back either way.
scenario::Options parsed(const std::vector<std::string> &args, std::string *err = nullptr)
{
    scenario::Options o;
    // An empty string means success.
    std::string e = scenario::parse(args, o);
    if (err) *err = e;
    else EXPECT_EQ(e, "");
    return o;
}

TEST(CallOptions, SetUpTheMachineAndThePeers)
{
    // A repeated option adds to its list, as the two faults show; all after "--" belongs to the
    // program and is not read as options.
    scenario::Options o = parsed({"--utc", "1998-03-08 09:30:15.25", "--zone", "p,nodst", "--clock-offset", "-2.5",
                                  "--cmos-offset", "30", "--clock-ppm", "40", "--modem", "busy,connect:14400",
                                  "--modem-follows-speed", "--rts-cts", "--dsr-delay", "2.5", "--service-fault", "skip:3",
                                  "--service-fault", "long:7", "--session", "30", "--line-delay", "50,20",
                                  "--lpt", "dead", "--ports", "2F8,4", "--post", "four", "--dos", "3.30", "--disk-free", "100", "--ignore-sets", "cmos", "--report", "r.json",
                                  "--", "-d", "x"});
    // 1998-03-08 is 889315200 s after 1970 began; 09:30:15.25 adds 34215.25.
    EXPECT_DOUBLE_EQ(o.setup.utc, 889349415.25);
    EXPECT_EQ(o.setup.zonewest, 8);
    EXPECT_FALSE(o.setup.usdst);
    EXPECT_EQ(o.setup.clockoffset, -2.5);
    EXPECT_EQ(o.setup.cmosoffset, 30);
    EXPECT_EQ(o.setup.clockppm, 40);
    ASSERT_EQ(o.modem.outcomes.size(), 2u);
    EXPECT_EQ(o.modem.outcomes[0].kind, peer::Outcome::Busy);
    EXPECT_EQ(o.modem.outcomes[1].kind, peer::Outcome::Connect);
    EXPECT_EQ(o.modem.outcomes[1].speed, 14400);
    EXPECT_TRUE(o.modem.followspeed);
    EXPECT_TRUE(o.modem.rtscts);
    // Given in seconds, fractions allowed: 2.5 becomes 2500 ms. The line delays further down are
    // given in milliseconds, the way out first.
    EXPECT_EQ(o.modem.dsrdelay, 2500 * peer::kMs);
    ASSERT_EQ(o.service.faults.size(), 2u);
    EXPECT_EQ(o.service.faults[1].kind, peer::Fault::Long300);
    EXPECT_EQ(o.service.faults[1].line, 7);
    EXPECT_EQ(o.service.sessionlength, 30 * peer::kSec);
    EXPECT_EQ(o.delayout, 50 * peer::kMs);
    EXPECT_EQ(o.delayback, 20 * peer::kMs);
    EXPECT_EQ(o.setup.lpt, vpc::Setup::LptDead);
    // Ports are held counting from 0, whether given by address or by COM number: 2F8 is COM2, so
    // 1, and 4 becomes 3.
    EXPECT_EQ(o.ports, (std::vector<int>{1, 3}));
    EXPECT_TRUE(o.setup.postfour);
    EXPECT_TRUE(o.setup.dossetscmos);
    EXPECT_EQ(o.setup.diskfree, 100);
    // "cmos" alone must leave the DOS clock's flag down.
    EXPECT_FALSE(o.setup.dosignoresets);
    EXPECT_TRUE(o.setup.rtcignoresets);
    EXPECT_EQ(o.report, "r.json");
    EXPECT_EQ(o.args, (std::vector<std::string>{"-d", "x"}));
    EXPECT_FALSE(o.manual);
}

TEST(CallOptions, ZonesAndDefaults)
{
    struct Zone {
        const char *text;
        int west;
        bool dst;
    };
    // Hours count west of Greenwich, so "-1" lies east. Daylight time is on unless "nodst" says
    // otherwise, but "z" has none to begin with.
    const Zone zones[] = {{"7", 7, true}, {"m", 7, true}, {"c", 6, true},  {"e,nodst", 5, false},
                          {"-1", -1, true}, {"z", 0, false}, {"8,dst", 8, true}};
    for (const Zone &z : zones) {
        scenario::Options o = parsed({"--zone", z.text});
        EXPECT_EQ(o.setup.zonewest, z.west) << z.text;
        EXPECT_EQ(o.setup.usdst, z.dst) << z.text;
    }
    scenario::Options d = parsed({});
    EXPECT_EQ(d.modem.outcomes.size(), 1u);
    EXPECT_EQ(d.modem.outcomes[0].kind, peer::Outcome::Connect);
    EXPECT_EQ(d.modem.outcomes[0].speed, 1200);
    EXPECT_EQ(d.delayout, 0);
    EXPECT_TRUE(d.args.empty());
    EXPECT_FALSE(d.setup.dosignoresets || d.setup.rtcignoresets);
    scenario::Options both = parsed({"--ignore-sets", "dos,cmos"});
    EXPECT_TRUE(both.setup.dosignoresets && both.setup.rtcignoresets);
    // The default is the host's time, read a moment before this check, hence the 5 s of slack.
    EXPECT_NEAR(d.setup.utc, static_cast<double>(std::time(nullptr)), 5);  // now
    EXPECT_TRUE(parsed({"--modem", "manual"}).manual);
    EXPECT_TRUE(parsed({"--help"}).help);
}

TEST(CallOptions, Refused)
{
    // One bad item spoils a whole list: "busy,ringing" fails for its second word and "dos," for
    // the empty item behind the comma. "manual" is refused beside another outcome.
    const std::vector<std::vector<std::string>> bad = {
        {"--utc", "1997-13-01 00:00:00"}, {"--utc", "yesterday"}, {"--zone", "x"},  {"--zone", "7,summer"},
        {"--clock-offset", "3s"},         {"--modem", "busy,ringing"}, {"--modem", "manual,busy"},
        {"--service-fault", "skip"},      {"--line-delay", "-5"},  {"--lpt", "maybe"}, {"--com", "5"},
        {"--ports", "1,9"},               {"--ports", "3f9"},      {"--post", "all"},        {"--dos", "three"},               {"--bogus"},             {"--session"},
        {"--ignore-sets", "bios"},        {"--ignore-sets", "dos,"},
    };
    for (const auto &args : bad) {
        std::string err;
        parsed(args, &err);
        // Some cases are an option alone, so the value is looked up only if there is one.
        EXPECT_NE(err, "") << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
    std::string err;
    parsed({"--bogus", "1"}, &err);
    EXPECT_EQ(err, "unknown option --bogus");
    // A bare word before "--" is refused like an unknown option, not passed on to the program.
    parsed({"stray"}, &err);
    EXPECT_EQ(err, "unknown option stray");
    parsed({"--session"}, &err);
    EXPECT_EQ(err, "--session needs a value");
}

TEST(CallOptions, PortFromTheConfigurationFile)
{
    struct Case {
        const char *file;  // krondal.cfg, or null
        int com;
        bool address;      // an address, not a COM number
    };
    // An "h" or "H" there sends the search to the address behind the two flags, so 2e8 gives 3
    // (COM4). With no file or no usable address the answer falls back to 0, with the address flag
    // down.
    const Case cases[] = {
        {nullptr, 0, false},
        {"T555\r\n1ehnsnn\r\nm\r\n1 1\r\n", 0, false},
        {"T555\r\n2ehnsnn\r\nm\r\n1 1\r\n", 1, false},
        {"T555\n4ehnsnn\nm\n1 1\n", 3, false},
        {"T555\r\nhehnsnn\r\nm\r\n1 1\r\n2e8\r\n", 3, true},
        // The flags on two lines, a comment behind the second one.
        {"T555\r\nHehnsnn\r\nm\r\n1\r\n1 comment\r\n2F8\r\n", 1, true},
        // An address that is no standard port, or none at all.
        {"T555\r\nhehnsnn\r\nm\r\n1 1\r\n300\r\n", 0, false},
        {"T555\r\nhehnsnn\r\nm\r\n1 1\r\n", 0, false},
    };
    for (const Case &c : cases) {
        // A new disk for each case, so that the null case finds no file left by another.
        diftest::Disk disk;
        if (c.file) disk.put("krondal.cfg", c.file);
        // Reset for each case, or a true from the one before could show through.
        bool address = false;
        EXPECT_EQ(scenario::cfgport(disk.dir.string(), &address), c.com) << (c.file ? c.file : "no file");
        EXPECT_EQ(address, c.address) << (c.file ? c.file : "no file");
    }
}

TEST(CallOptions, ReportIsOneJsonObject)
{
    EXPECT_EQ(scenario::jsonstring("AT\r\"x\"\\\x01\xaa"), "\"AT\\r\\\"x\\\"\\\\\\u0001\\u00aa\"");
    diftest::Disk disk;
    scenario::Options o = parsed({"--utc", "1997-12-08 17:00:00", "--modem", "busy"});
    // Set before the Call is built from these options.
    o.setup.diskdir = disk.dir.string();
    scenario::Call call(o);
    // The program here is a stub that returns 0 at once: it never dials, so the busy modem plays
    // no part and "sent" stays empty.
    std::string r = call.report(call.run([](int, char **) { return 0; }));
    EXPECT_TRUE(r.starts_with("{\"exit\": 0, \"aborted\": false, \"dos_minus_true\": ")) << r;
    // The clock differences and the elapsed time can vary, so just their keys are checked.
    for (const char *key : {"\"cmos_minus_true\": ", "\"pulses\": 0", "\"virtual_seconds\": ", "\"sent\": \"\""})
        EXPECT_NE(r.find(key), std::string::npos) << key << " in " << r;
    EXPECT_TRUE(r.ends_with("}"));
}

}  // namespace
