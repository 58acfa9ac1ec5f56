// One difference file for the DOS and the Linux builds: a record written
// by krondal on Linux is read back by KRONDAL.COM in DOSBox for its rates,
// and the record that KRONDAL.COM appends is read back by krondal on
// Linux, in one folder the two share.
#include "dos_fixture.h"
#include "tests/support/hostcall.h"

namespace {

using namespace dostest;

int records(const std::string &dif) { return calltest::count(dif, "\r\n"); }

TEST(DosFiles, DifferenceFileReadByTheOtherBuild)
{
    std::string why = dosbox::unavailable({"KRONDAL"});
    if (!why.empty()) GTEST_SKIP() << why;
    dosbox::Session s(testdir());
    const std::string append = calltest::cfgfile("T5551234", "1ebnsa");
    const std::string rate = calltest::cfgfile("T5551234", "1ebnsA");
    const std::string rateline = "\n Approximate rate offset= ";

    s.put("krondal.cfg", append);
    proc::Ended linux1 = hostcall::call(s.dir(), "krondal", {});
    EXPECT_EQ(linux1.status, 0) << linux1.out;
    // Each call asks for a set, so each writes a record before it and one
    // of what it left (here nothing: the host refuses, DOSBox ignores it).
    std::string first = s.get("krondal.dif");
    ASSERT_EQ(records(first), 2) << first;

    s.put("krondal.cfg", rate);
    Dorpsim dorp(s.dir(), {"--dial-time", "2", "--calls", "1"});
    ASSERT_FALSE(dorp.port().empty()) << dorp.out();
    s.serial[0] = nullmodem(dorp.port());
    s.tz = kBehind;
    s.install("KRONDAL");
    s.run("KRONDAL.COM", "A");
    ASSERT_TRUE(s.start(std::chrono::seconds(120))) << "DOSBox did not end";
    std::string dos = untext(s.out("A"));
    EXPECT_EQ(s.status("A"), 0) << dos;
    EXPECT_EQ(calltest::count(dos, rateline), 2) << dos;
    std::string second = s.get("krondal.dif");
    ASSERT_EQ(records(second), 4) << second;
    EXPECT_EQ(second.substr(0, first.size()), first);

    proc::Ended linux2 = hostcall::call(s.dir(), "krondal", {});
    EXPECT_EQ(linux2.status, 0) << linux2.out;
    EXPECT_EQ(calltest::count(linux2.out, rateline), 2) << linux2.out;
    // The DOS record said the clock was 30 s slow; the Linux PC's clock is
    // right, so the rate it estimates from that record is large and positive.
    EXPECT_TRUE(std::regex_search(linux2.out, std::regex(rateline + "\\d{4,}\\.\\d{3} sec/day"))) << linux2.out;
    std::string third = s.get("krondal.dif");
    EXPECT_EQ(records(third), 6) << third;
    EXPECT_EQ(third.substr(0, second.size()), second);
    if (!HasFailure()) fs::remove_all(s.dir());
}

}  // namespace
