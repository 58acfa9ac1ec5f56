// The emulator sessions of a test program, played side by side before
// its checks: each test registers the session it needs (a function that
// fills a folder of its own and returns what went wrong, empty when
// nothing did), the sessions of the tests that run start together, each
// in a thread, and each test then checks what its session left in its
// folder. The emulators run in real time and mostly sleep, so a session
// costs the time of its calls whatever runs beside it.
//
// ctest plays the sessions of the DOSBox test programs at once, in one
// test that runs first (tests/support/playall.sh, with KRONDAL_PLAY_ONLY:
// play, then end), and their tests only check (KRONDAL_PLAYED names the
// folder of the sessions). The FreeDOS tests play their own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace played {

namespace fs = std::filesystem;

using Play = std::function<std::string(const fs::path &)>;

struct Session {
    std::string test;  // Suite.Name
    Play play;
};

inline std::vector<Session> &sessions()
{
    static std::vector<Session> s;
    return s;
}

// The folder of the test's session, named after this program (which says
// the build) and the test.
inline fs::path folder(const std::string &test)
{
    const char *e = std::getenv("KRONDAL_PLAYED");
    fs::path base = e && *e ? fs::path(e) : fs::temp_directory_path() / ("played_" + std::to_string(::getpid()));
    return base / (std::string(program_invocation_short_name) + "." + test);
}

// What went wrong in the session of `test` ("" when nothing did).
inline std::string problem(const std::string &test)
{
    std::string s = proc::slurp(folder(test) / "PLAYED.TXT");
    if (s.empty()) return "the session was not played";
    return s == "ok\n" ? "" : s;
}

// Registers the session of the test named `test` (Suite.Name).
inline bool add(const std::string &test, Play play)
{
    sessions().push_back({test, std::move(play)});
    return true;
}

inline bool selected(const std::string &test)
{
    const auto *u = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < u->total_test_suite_count(); ++i) {
        const auto *suite = u->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const auto *t = suite->GetTestInfo(j);
            if (t->should_run() && std::string(suite->name()) + "." + t->name() == test) return true;
        }
    }
    return false;
}

class Players : public ::testing::Environment {
public:
    void SetUp() override
    {
        bool only = std::getenv("KRONDAL_PLAY_ONLY") != nullptr;
        if (std::getenv("KRONDAL_PLAYED") && !only) return;  // played before this run
        std::vector<std::thread> threads;
        for (const auto &s : sessions()) {
            if (!only && !selected(s.test)) continue;
            threads.emplace_back([&s] {
                fs::path dir = folder(s.test);
                std::string why = s.play(dir);
                fs::create_directories(dir);
                std::ofstream(dir / "PLAYED.TXT", std::ios::binary) << (why.empty() ? "ok" : why) << "\n";
            });
        }
        for (auto &t : threads) t.join();
        if (only) std::exit(::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed() ? 1 : 0);
    }
    // The folder of a run's own sessions goes once they have (their tests
    // remove each that passed), with the files the sessions took turns by.
    void TearDown() override
    {
        if (std::getenv("KRONDAL_PLAYED")) return;
        std::error_code e;
        fs::path base = folder("").parent_path();
        for (const auto &f : fs::directory_iterator(base, e))
            if (f.is_regular_file()) fs::remove(f.path(), e);
        fs::remove(base, e);
    }
};

inline ::testing::Environment *const kPlayers = ::testing::AddGlobalTestEnvironment(new Players);

}  // namespace played
