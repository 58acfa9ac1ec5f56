// Whole calls on a machine whose time daemon takes samples in place of the
// clock set. The virtual PC has no such daemon; this test stands in for
// one, defining the two machine calls that the virtual PC leaves empty.
#include "tests/support/call_fixture.h"
#include "platform/platform.h"

namespace {

int16_t wanted = 0;       // what the stand-in daemon asks of a call
int16_t accepted = 1;     // what each sample given returns
int16_t rtcwanted = 0;    // the CMOS clock set all the same
std::vector<RefTime> got; // the samples, in order

}  // namespace

int16_t refwanted(void) { return wanted; }
int16_t refrtc(void) { return rtcwanted; }

int16_t refsample(const RefTime *t)
{
    got.push_back(*t);
    return accepted;
}

namespace {

using namespace calltest;

// Seconds of the day of a sample; the calls here stay within one day.
int secofday(const RefTime &t) { return t.hour * 3600 + t.min * 60 + t.sec; }

struct CallRefclock : ::testing::Test {
    void SetUp() override
    {
        wanted = 8;
        accepted = 1;
        rtcwanted = 0;
        got.clear();
    }
    void TearDown() override { wanted = rtcwanted = 0; }
};

TEST_F(CallRefclock, EachLineInSequenceIsASampleAndNoClockIsSet)
{
    // Power-on at 17:00:25 UTC: the samples start near 17:00:53 and run
    // across the minute's end. The computer clock 3 minutes fast and the
    // CMOS clock 20 s slow stay so.
    wanted = 12;
    Call c = run({"--utc", "1997-12-08 17:00:25", "--clock-offset", "180", "--cmos-offset", "-20", "--", "-d"},
                 cfgfile("T555", "1ehnsnn"));
    const std::string &out = c.r.out;
    EXPECT_EQ(c.r.status, 0) << out;
    ASSERT_EQ(got.size(), 12u) << out;
    EXPECT_EQ(count(out, "\n Samples given to the time daemon: 12"), 1) << out;
    EXPECT_EQ(out.find("clock set."), std::string::npos) << out;
    EXPECT_EQ(out.find("could not be set."), std::string::npos) << out;
    EXPECT_NEAR(c.dos, 180, 0.2);
    EXPECT_NEAR(c.cmos, -20, 1.01);
    // The comparison still runs, after the samples.
    EXPECT_LT(out.find("Samples given"), out.find("\n Computer clock fast by 3.000 minutes.")) << out;
    // In UTC, as the service sent it; one a second; the turn of the minute
    // makes no sequence error: :58 is the last sample of a minute, :59 is
    // not held, :00 starts a new pair and :01 is its first sample.
    EXPECT_EQ(out.find("sequence error"), std::string::npos) << out;
    bool turned = false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const RefTime &t = got[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t.year, 1997);
        EXPECT_EQ(t.mon, 12);
        EXPECT_EQ(t.day, 8);
        EXPECT_EQ(t.hour, 17);
        EXPECT_EQ(t.leap, 0);
        EXPECT_NE(t.sec, 59);
        EXPECT_NE(t.sec, 0);
        if (i == 0) continue;
        int step = secofday(t) - secofday(got[i - 1]);
        if (step != 1) {
            EXPECT_FALSE(turned);
            EXPECT_EQ(got[i - 1].sec, 58);
            EXPECT_EQ(t.sec, 1);
            turned = true;
        }
    }
    EXPECT_TRUE(turned) << "the call did not cross the minute: " << int(got[0].min) << ":" << int(got[0].sec);
}

TEST_F(CallRefclock, BrokenSequencesAndTheirEnds)
{
    // The loop's lines start at 12 (the header takes the greeting and 11).
    struct Case {
        const char *what;
        std::vector<std::string> faults;
        int16_t want, accept;
        int status;
        int samples;     // given, as reported
        int errors;      // sequence errors reported
    } cases[] = {
        {"a line lost amid the samples", {"--service-fault", "skip:15"}, 6, 1, 0, 6, 1},
        {"another minute amid them", {"--service-fault", "other-minute:16"}, 6, 1, 0, 6, 1},
        {"the service silent before enough", {"--service-fault", "silent:17"}, 8, 1, 1, 4, 0},
        {"every sample refused", {}, 5, 0, 0, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        wanted = k.want;
        accepted = k.accept;
        got.clear();
        Call c = run(k.faults, cfgfile("T555", "1ehnsnn"));
        const std::string &out = c.r.out;
        EXPECT_EQ(c.r.status, k.status) << out;
        EXPECT_EQ(count(out, "\n Samples given to the time daemon: " + std::to_string(k.samples)), 1) << out;
        EXPECT_EQ(count(out, "\n sequence error"), k.errors) << out;
        // Each line in sequence was offered, refused or not, and no other.
        EXPECT_EQ(got.size(), std::size_t(k.accept ? k.samples : k.want));
        for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GT(secofday(got[i]), secofday(got[i - 1]));
        EXPECT_EQ(out.find("clock set."), std::string::npos);
        EXPECT_TRUE(c.sent.ends_with(kHangup));
    }
}

// Asked for, the CMOS clock is set from the first line that gave a sample,
// once, and the computer clock is left to the daemon; without a CMOS clock
// in the configuration, nothing is set.
TEST_F(CallRefclock, TheCmosClockSetWhenAskedFor)
{
    rtcwanted = 1;
    for (const char *flags : {"1 1", "1 0"}) {
        SCOPED_TRACE(flags);
        got.clear();
        Call c = run({"--clock-offset", "180", "--cmos-offset", "-20", "--", "-d"},
                     cfgfile("T555", "1ehnsnn", "m", flags));
        const std::string &out = c.r.out;
        EXPECT_EQ(c.r.status, 0) << out;
        EXPECT_EQ(got.size(), 8u) << out;
        EXPECT_EQ(out.find("Computer clock set."), std::string::npos) << out;
        EXPECT_NEAR(c.dos, 180, 0.2);
        bool cmos = flags[2] == '1';
        EXPECT_EQ(count(out, "\n CMOS clock set."), cmos ? 1 : 0) << out;
        EXPECT_NEAR(c.cmos, cmos ? 0 : -20, 1.01);
        if (cmos) {
            EXPECT_LT(out.find("\n CMOS clock set."), out.find("\n Samples given")) << out;
        }
    }
}

TEST_F(CallRefclock, NoSamplesWhenTheConfigurationOnlyCompares)
{
    Call c = run({}, cfgfile("T555", "1ehndnn"));
    EXPECT_EQ(c.r.status, 0);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(c.r.out.find("Samples"), std::string::npos);
    EXPECT_EQ(count(c.r.out, "\n Computer clock will not be set."), 1);
}

TEST_F(CallRefclock, AtThreeHundredBitsTwoSecondsApart)
{
    Call c = run({"--utc", "1997-12-08 17:00:30", "--modem", "connect:300"}, cfgfile("T555", "1eansnn"));
    ASSERT_EQ(got.size(), 8u) << c.r.out;
    EXPECT_EQ(c.r.out.find("sequence error"), std::string::npos) << c.r.out;
    for (std::size_t i = 1; i < got.size(); ++i) {
        int step = secofday(got[i]) - secofday(got[i - 1]);
        EXPECT_TRUE(step == 2 || (got[i - 1].sec >= 58 && step == 4)) << i << ": " << step;
    }
}

}  // namespace
