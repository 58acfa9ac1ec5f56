// One difference file for the DOS and the Linux builds: a record written
// by krondal on Linux is read back by KRONDAL.COM in DOSBox for its rates,
// and the record that KRONDAL.COM appends is read back by krondal on
// Linux, in one folder the two share.
#include "tests/support/dos_fixture.h"
#include "tests/support/hostcall.h"

namespace {

using namespace dostest;

int records(const std::string &dif) { return calltest::count(dif, "\r\n"); }

const char kTest[] = "DosFiles.DifferenceFileReadByTheOtherBuild";
const std::string kAppend = calltest::cfgfile("T5551234", "1ebnsa");
const std::string kRate = calltest::cfgfile("T5551234", "1ebnsA");

// A Linux call of krondal in the folder, in the simulated world started
// `ago` seconds before now (so that its records and DOSBox's, which keep
// the host's time, come in the order of the calls): its output and status
// kept in TAG.OUT and TAG.RC, the difference file it left in TAG.DIF.
void linuxcall(const fs::path &dir, const std::string &tag, int ago)
{
    proc::Ended r = hostcall::simcall(dir, "krondal", {}, {"-d"}, {}, {{"SIMWORLD_UTC", scenario::utctext(double(std::time(nullptr) - ago))}});
    std::ofstream(dir / (tag + ".OUT"), std::ios::binary) << r.out;
    std::ofstream(dir / (tag + ".RC"), std::ios::binary) << r.status << "\n";
    std::error_code e;
    fs::copy_file(dir / "krondal.dif", dir / (tag + ".DIF"), fs::copy_options::overwrite_existing, e);
}

// Linux, then DOSBox, then Linux again, on one difference file. The
// Linux calls run in virtual time: the file is what they share.
[[maybe_unused]] const bool kPlayed = played::add(kTest, [](const fs::path &dir) -> std::string {
    if (!dosbox::unavailable({"KRONDAL"}).empty()) return "";
    dosbox::Session s(dir);
    s.put("krondal.cfg", kAppend);
    linuxcall(s.dir(), "LINUX1", 120);
    s.put("krondal.cfg", kRate);
    Dorpsim dorp(s.dir(), {"--dial-time", "1", "--calls", "1"});
    if (dorp.port().empty()) return "dorpsim gave no port: " + dorp.out();
    s.serial[0] = nullmodem(dorp.port());
    s.tz = kBehind;
    s.install("KRONDAL");
    s.run("KRONDAL.COM", "A");
    if (!s.start(std::chrono::seconds(120))) return "DOSBox did not end";
    std::error_code e;
    fs::copy_file(s.dir() / "krondal.dif", s.dir() / "DOS.DIF", fs::copy_options::overwrite_existing, e);
    linuxcall(s.dir(), "LINUX2", 0);
    return "";
});

TEST(DosFiles, DifferenceFileReadByTheOtherBuild)
{
    std::string why = dosbox::unavailable({"KRONDAL"});
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(played::problem(kTest), "");
    dosbox::Session s(played::folder(kTest), false);
    const std::string rateline = "\n Approximate rate offset= ";

    std::string linux1 = s.get("LINUX1.OUT");
    EXPECT_EQ(s.status("LINUX1"), 0) << linux1;
    // Each call asks for a set: one that took on a clock writes a record
    // before it and one of what it left; DOSBox ignores the sets, and its
    // call writes only the first.
    std::string first = s.get("LINUX1.DIF");
    ASSERT_EQ(records(first), 2) << first;

    std::string dos = untext(s.out("A"));
    EXPECT_EQ(s.status("A"), 0) << dos;
    EXPECT_EQ(calltest::count(dos, rateline), 2) << dos;
    std::string second = s.get("DOS.DIF");
    ASSERT_EQ(records(second), 3) << second;
    EXPECT_EQ(second.substr(0, first.size()), first);

    std::string linux2 = s.get("LINUX2.OUT");
    EXPECT_EQ(s.status("LINUX2"), 0) << linux2;
    EXPECT_EQ(calltest::count(linux2, rateline), 2) << linux2;
    // The DOS record said the clock was 30 s slow; the Linux PC's clock is
    // right, so the rate it estimates from that record is large and positive.
    EXPECT_TRUE(std::regex_search(linux2, std::regex(rateline + "\\d{4,}\\.\\d{3} sec/day"))) << linux2;
    std::string third = s.get("LINUX2.DIF");
    EXPECT_EQ(records(third), 5) << third;
    EXPECT_EQ(third.substr(0, second.size()), second);
    if (!HasFailure()) fs::remove_all(s.dir());
}

}  // namespace
