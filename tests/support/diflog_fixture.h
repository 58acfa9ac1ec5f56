// What the tests of the configuration reader and of the difference file
// share: a current directory of the program's own, and time-code lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "diflog/diflog.h"
#include "peer/calendar.h"
#include "platform/vpc/machine.h"
#include "timecode/timecode.h"

namespace diftest {

namespace fs = std::filesystem;

// A fresh directory for the virtual PC's disk, removed afterwards.
struct Disk {
    fs::path dir;
    Disk()
    {
        std::string t = (fs::temp_directory_path() / "krondalXXXXXX").string();
        dir = mkdtemp(t.data());
    }
    ~Disk() { fs::remove_all(dir); }
    Disk(const Disk &) = delete;
    Disk &operator=(const Disk &) = delete;
    void put(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string get(const std::string &name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Unix seconds of a UTC date and time.
inline double utcof(int y, int mon, int d, int h, int min, int s)
{
    return double(peer::daysof(y, mon, d) * 86400 + (h * 60 + min) * 60 + s);
}

// A service line naming the UTC second `utc`, with its daylight-saving code.
inline std::string tcline(double utc, int code)
{
    std::time_t s = static_cast<std::time_t>(utc);
    std::tm t{};
    gmtime_r(&s, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d %02d 0 +0 UTC(DORP) *",
                  t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, code);
    return buf;
}

// rdprev as a run of its own: its result and the record it kept.
struct Prev {
    int16_t ok = -1;
    PrevDiff p{};
    bool open = false;  // diffile left open
    std::string out;    // the console
};

inline Prev readprev(vpc::Machine &m)
{
    Prev r;
    r.out = m.exec([&] {
        r.ok = rdprev();
        r.p = prevdif;
        r.open = diffile != nullptr;
    }).out;
    return r;
}

inline Prev readprev(const Disk &disk)
{
    vpc::Setup s;
    s.diskdir = disk.dir.string();
    vpc::Machine m(s);
    return readprev(m);
}

inline void expectprev(const PrevDiff &got, const PrevDiff &want)
{
    EXPECT_EQ(got.yr, want.yr);
    EXPECT_EQ(got.mon, want.mon);
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.hour, want.hour);
    EXPECT_EQ(got.min, want.min);
    EXPECT_EQ(got.sec, want.sec);
    EXPECT_EQ(got.compdif, want.compdif);
    EXPECT_EQ(got.compunit, want.compunit);
    EXPECT_EQ(got.cmosdif, want.cmosdif);
    EXPECT_EQ(got.cmosunit, want.cmosunit);
}

// The record's date and time read back as the received time it was
// written for: the year through "%2d" and the pivot of 80.
inline void expecttime(const PrevDiff &got, const ReceivedTime &r)
{
    int yr = r.yr % 100;
    EXPECT_EQ(got.yr, yr < 80 ? yr + 100 : yr);
    EXPECT_EQ(got.mon, r.mon);
    EXPECT_EQ(got.day, r.day);
    EXPECT_EQ(got.hour, r.hour);
    EXPECT_EQ(got.min, r.min);
    EXPECT_EQ(got.sec, r.sec);
}

}  // namespace diftest
