// cmake --install into a prefix of its own: the programs, difplot with its
// library, the manual page where man finds it, the DOS programs and the
// systemd units that run the programs of that prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using proc::slurp;

class HostInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefix_ = fs::temp_directory_path() / ("host_install_" + std::to_string(::getpid()));
        fs::remove_all(prefix_);
        fs::create_directories(prefix_);
        proc::Ended e = run({KRONDAL_CMAKE, "--install", proc::buildroot().string(), "--prefix", prefix_.string()});
        ASSERT_EQ(e.status, 0) << e.out << e.err;
    }
    void TearDown() override
    {
        if (!HasFailure()) fs::remove_all(prefix_);
    }
    proc::Ended run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env = {})
    {
        proc::Process p(prefix_, argv, env, "run");
        EXPECT_TRUE(p.started()) << argv[0];
        return p.wait(std::chrono::seconds(60));
    }
    fs::path prefix_;
};

TEST_F(HostInstall, EverythingInItsPlaceAndRunnable)
{
    for (const char *p : {"krondal", "krondalb"}) {
        SCOPED_TRACE(p);
        proc::Ended e = run({(prefix_ / "bin" / p).string(), "--help"});
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(e.out.rfind(std::string("usage: ") + p + " [-d] [--shm UNIT", 0), 0u) << e.out;
    }
    proc::Ended d = run({(prefix_ / "bin/dorpsim").string(), "--help"});
    EXPECT_EQ(d.status, 0);
    EXPECT_NE(d.out.find("--ahead SECONDS"), std::string::npos);

    // The manual page, as man finds it under the prefix, for both names.
    std::string page = slurp(prefix_ / "share/man/man1/krondal.1");
    EXPECT_NE(page.find(".SH NAME"), std::string::npos);
    EXPECT_NE(page.find("\\-\\-shm"), std::string::npos);
    if (fs::exists("/usr/bin/man")) {
        for (const char *p : {"krondal", "krondalb"}) {
            proc::Ended m = run({"/usr/bin/man", "-w", p}, {{"MANPATH", (prefix_ / "share/man").string()}});
            EXPECT_EQ(m.status, 0) << m.err;
            EXPECT_EQ(m.out.rfind((prefix_ / "share/man/man1").string(), 0), 0u) << m.out;
        }
    }

    // difplot finds its library through the link in bin.
    if (fs::exists("/usr/bin/python3")) {
        proc::Ended h = run({(prefix_ / "bin/difplot").string(), "--help"});
        EXPECT_EQ(h.status, 0) << h.err;
        EXPECT_NE(h.out.find("usage: difplot"), std::string::npos);
    }

    if (fs::exists(proc::buildroot() / "dos/KRONDAL.COM")) {
        for (const char *p : {"KRONDAL.COM", "KRONDALB.COM"})
            EXPECT_EQ(fs::file_size(prefix_ / "share/krondal/dos" / p), fs::file_size(proc::buildroot() / "dos" / p));
    }

    // The service calls this prefix's krondal in reference-clock mode, once a day.
    std::string service = slurp(prefix_ / "share/krondal/systemd/krondal.service");
    EXPECT_NE(service.find("\nExecStart=" + (prefix_ / "bin/krondal").string() + " --shm 2\n"), std::string::npos)
        << service;
    EXPECT_NE(service.find("\nCapabilityBoundingSet=\n"), std::string::npos);
    std::string timer = slurp(prefix_ / "share/krondal/systemd/krondal.timer");
    EXPECT_NE(timer.find("\nOnCalendar=daily\n"), std::string::npos);
}

}  // namespace
