// The phases of a call against scripted lines straight on COM1 (dialled by
// hand): which characters end a line in which phase, lines that start with
// NUL, the diagnostics of a read that fails in the clock-setting loop, and
// lines without a time code where the record or the comparison is due.
#include <gtest/gtest.h>

#include <regex>

#include <string>
#include <vector>

#include "tests/support/diflog_fixture.h"
#include "driver/driver.h"
#include "tests/support/serial_script.h"

namespace {

using serialtest::kModemUp;
using serialtest::kSec;
using serialtest::Nanos;

const double kUtc0 = diftest::utcof(1997, 12, 8, 17, 0, 0);
const std::string kManualCfg = "m\r\n1ehnsnn\r\nm\r\n1 1\r\n";
const std::string kPulseCfg = "m\r\n1ehysnn\r\nm\r\n1 1\r\n";

std::string tc(int k) { return "\r\n" + diftest::tcline(kUtc0 + k, 0); }

// A directory with krondal.cfg, a machine answering y to the manual
// prompt, and a far end that sends one text a second from 4 s on, when the
// program has opened the port and been told that the line is through.
struct Bench {
    diftest::Disk disk;
    std::unique_ptr<vpc::Machine> m;
    std::unique_ptr<serialtest::Script> far;

    Bench(const std::string &cfg, const std::vector<std::string> &texts)
    {
        disk.put("krondal.cfg", cfg);
        vpc::Setup s;
        s.diskdir = disk.dir.string();
        s.stdintext = "y\n";
        m = std::make_unique<vpc::Machine>(s);
        far = std::make_unique<serialtest::Script>(*m);
        far->lines(kModemUp);
        for (std::size_t i = 0; i < texts.size(); i++) far->sendat(4 * kSec + Nanos(i) * kSec, texts[i]);
    }

    vpc::Result run(std::vector<std::string> args = {}) { return m->run(krondal, args); }
};

TEST(Driver, GreaterThanEndsLinesOnlyInTheHeader)
{
    std::vector<std::string> texts{"\r\nVELM key <OTM>", tc(1), "\r\nab>cd *"};
    for (int k = 3; k <= 10; k++) texts.push_back(tc(k));  // header reads 5 to 12
    texts.push_back("\r\nx>y " + diftest::tcline(kUtc0 + 11, 0));  // held by the sequence check
    texts.push_back(tc(12));                                        // in sequence: the clock is set
    texts.push_back(tc(13));                                        // compared
    Bench b(kManualCfg, texts);
    vpc::Result r = b.run();
    EXPECT_EQ(r.status, 0);
    // Only "%" at the end of a call dialled by hand.
    EXPECT_EQ(b.m->sent(0), ">*>*" + std::string(11, '*') + "%");
    EXPECT_NE(r.out.find("\n \r\nVELM key <OTM>\n \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n \r\nab>\n cd *\n "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n VELM time    = 97-12-08 10:00:13.00"), std::string::npos) << r.out;
}

TEST(Driver, LineStartingWithNulFailsAReadButNotThePulseLoop)
{
    // In the header: a failed read, the call goes straight to the hang-up.
    {
        Bench b(kManualCfg, {std::string("\0 rest*", 7), tc(1)});
        vpc::Result r = b.run({"-d"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\n time out in main loop."), std::string::npos) << r.out;
        EXPECT_EQ(b.m->sent(0), "%");
    }
    // In the pulse loop: neither pulsed, echoed nor printed, and the loop
    // reads on.
    {
        std::vector<std::string> texts;
        for (int k = 0; k < 15; k++) texts.push_back(tc(k));  // header, a pair, the comparison
        texts.push_back(std::string("\0 zz#", 5));
        texts.push_back(tc(16));
        texts.push_back(tc(17));
        Bench b(kPulseCfg, texts);
        vpc::Result r = b.run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(b.m->sent(0), std::string(17, '*') + "%");
        // The printer-port test raised D0 once; then one pulse per line.
        EXPECT_EQ(b.m->pulses(), 1 + 17);
        EXPECT_EQ(r.out.find("zz#"), std::string::npos);
        EXPECT_NE(r.out.find(diftest::tcline(kUtc0 + 17, 0)), std::string::npos);
    }
}

TEST(Driver, FailedReadInTheClockLoopIsShownThenEndsTheCall)
{
    std::vector<std::string> texts;
    for (int k = 0; k < 13; k++) texts.push_back(tc(k));  // the header and one held line
    Bench b(kManualCfg, texts);
    vpc::Result r = b.run({"-d"});
    EXPECT_EQ(r.status, 1);
    std::string held = diftest::tcline(kUtc0 + 12, 0);
    const std::string want = "\n len=" + std::to_string(held.size() + 2) + " \n \r\n" + held +
                             "\n count=1 osec=12 \n 97-12-08 17:00:   00"
                             "\n timeout in rdbuf, 0 chars rec'd.,\n "
                             "\n len=0 \n \n time out after parset.";
    EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\n Computer time="), std::string::npos);
    EXPECT_EQ(b.m->sent(0), std::string(13, '*') + "%");
}

// The record and the comparison each take one line's time: a line that
// holds none fails as a read that times out does. After the line drops,
// the modem answers the echo with NO CARRIER and echoes the next echo.
TEST(Driver, LineWithoutATimeCodeFailsTheRecordAndTheComparison)
{
    const struct {
        const char *what;
        std::string line;
        bool code;
    } lines[] = {
        {"the modem's NO CARRIER", "\r\nNO CARRIER\r\n#", false},
        {"the modem's echo of the echo", " #", false},
        {"cut short in the date", "\r\n50790 97-12-0#", false},
        {"a month 13", "\r\n50790 97-13-08 17:00:12 00 0 +.1 045.0 UTC(VELM) #", false},
        {"a time code", tc(12), true},
    };
    const struct {
        const char *opts;
        const char *timeout;
    } phases[] = {{"1ehndan", "\n time out in arcdif."}, {"1ehndnn", "\n timeout after diftim."}};
    for (const auto &p : phases) {
        for (const auto &l : lines) {
            SCOPED_TRACE(std::string(p.opts) + ": " + l.what);
            std::vector<std::string> texts;
            for (int k = 0; k < 12; k++) texts.push_back(tc(k));  // the header
            texts.push_back(l.line);
            texts.push_back(tc(13));
            Bench b("m\r\n" + std::string(p.opts) + "\r\nm\r\n1 1\r\n", texts);
            vpc::Result r = b.run({"-d"});
            const bool record = std::string(p.opts) == "1ehndan";
            EXPECT_EQ(r.status, l.code ? 0 : 1);
            EXPECT_EQ(r.out.find(p.timeout) != std::string::npos, !l.code) << r.out;
            // The line's marker is echoed all the same.
            EXPECT_EQ(b.m->sent(0), std::string(12, '*') + l.line.back() + (l.code && record ? "*" : "") + "%");
            EXPECT_EQ(r.out.find("\n Computer time=") != std::string::npos, l.code);
            if (record) {
                EXPECT_EQ(b.disk.get("krondal.dif").empty(), !l.code);
            }
        }
    }
}

// A line that the carrier's loss ends, here within its daylight-saving
// code ("08" cut to "0" would move the hour), has no on-time marker: no
// record and no comparison are made from it. The modem's NO CARRIER after
// the drop is what shows the loss.
TEST(Driver, LineCutByTheCarriersLossFailsTheRecordAndTheComparison)
{
    const struct {
        const char *opts;
        const char *timeout;
    } phases[] = {{"1ehndan", "\n time out in arcdif."}, {"1ehndnn", "\n timeout after diftim."}};
    for (const auto &p : phases) {
        SCOPED_TRACE(p.opts);
        std::vector<std::string> texts;
        for (int k = 0; k < 12; k++) texts.push_back(tc(k));  // the header
        texts.push_back("\r\n50790 97-12-08 17:00:12 0");
        Bench b("m\r\n" + std::string(p.opts) + "\r\nm\r\n1 1\r\n", texts);
        b.far->linesat(16 * kSec + kSec / 2, 0);
        b.far->sendat(16 * kSec + kSec * 6 / 10, "\r\nNO CARRIER\r\n");
        vpc::Result r = b.run({"-d"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\nCTS or DCD lost."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(p.timeout), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\n Computer time="), std::string::npos) << r.out;
        EXPECT_TRUE(b.disk.get("krondal.dif").empty());
    }
}

TEST(Driver, LineInSequenceOnlyByItsTextNeverSetsTheClock)
{
    // After the held line of second 12, one whose seconds read "0=": the
    // window counts them 13, the time code reads second 0.
    std::string odd = tc(13);
    odd.replace(odd.find("17:00:13"), 8, "17:00:0=");
    std::vector<std::string> texts;
    for (int k = 0; k < 12; k++) texts.push_back(tc(k));  // the header
    for (const std::string &t : {tc(12), odd, tc(14), tc(15)}) texts.push_back(t);
    Bench b(kManualCfg, texts);
    vpc::Result r = b.run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("\n sequence error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n Computer clock set."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n VELM time    = 97-12-08 10:00:15.00"), std::string::npos) << r.out;
    // Set from the line of second 14: on time at the next, within half a tick.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n Computer clock (fast|slow) by 0\\.0[0-2]\\d seconds"))) << r.out;
}

}  // namespace
