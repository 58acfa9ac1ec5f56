// A failing whole-call test says how to read its calls: the command that
// runs it alone with the virtual PC's trace on (platform/vpc/trace.h).
// Each test program that includes this prints it after each test that
// failed having run a program on the virtual PC, above its FAILED line.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/vpc/machine.h"
#include "platform/vpc/trace.h"

namespace tracehint {

// The path of the running test program.
inline std::string program()
{
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    return exe;
}

class Hint : public testing::EmptyTestEventListener {
    std::uint64_t runs_ = 0;
    void OnTestStart(const testing::TestInfo &) override { runs_ = vpc::Machine::runs(); }
    void OnTestEnd(const testing::TestInfo &test) override
    {
        const char *asked = std::getenv("KRONDAL_TRACE");
        if (!test.result()->Failed() || vpc::Machine::runs() == runs_ || (asked && *asked)) return;
        std::printf("to trace this call: KRONDAL_TRACE=all %s --gtest_filter='%s.%s' 2>trace.txt"
                    "  (or some of %s)\n",
                    program().c_str(), test.test_suite_name(), test.name(), vpc::tracenames());
        std::fflush(stdout);
    }
};

inline bool listen()
{
    testing::UnitTest::GetInstance()->listeners().Append(new Hint);
    return true;
}

inline const bool listening = listen();  // once a program, however many files include this

}  // namespace tracehint
