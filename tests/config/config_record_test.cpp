// The built-in configuration: the values a run has without krondal.cfg.
// tests/config/config_record_btest.cpp compiles this file again for krondalb.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "platform/vpc/machine.h"

namespace {

TEST(ConfigRecord, BuiltInValues)
{
    vpc::Machine m;
    ConfigRecord seen{};
    m.exec([&] { seen = cfg; });

    EXPECT_EQ(seen.utcdif, -7);
    EXPECT_EQ(seen.dsflag, 1);
    EXPECT_EQ(seen.cmport, 0);
    EXPECT_EQ(seen.atflag, 1);
    EXPECT_EQ(seen.debug, 0);
    EXPECT_EQ(seen.echo, 1);
    EXPECT_EQ(seen.hs, 1);
    EXPECT_EQ(seen.retry, 0);
    EXPECT_EQ(seen.spflag, 0);
    EXPECT_EQ(seen.lpt1, 0);
    EXPECT_EQ(seen.lpadr, 0x37a);
#ifndef KRONDALB
    EXPECT_EQ(seen.portadr, 0);
#endif
    EXPECT_EQ(seen.setclk, 1);
    EXPECT_EQ(seen.wrtdif, 0);
    EXPECT_EQ(std::memcmp(&seen, &cfgbuiltin, sizeof seen), 0);
}

// Tone dialling of a number with an outside-line prefix, CR, then NUL to
// the end of the field.
TEST(ConfigRecord, BuiltInDialString)
{
    const char *t = cfgbuiltin.telnum;
    size_t len = strnlen(t, sizeof cfgbuiltin.telnum);
    ASSERT_LE(len, 29u);
    std::string s(t, len);
    EXPECT_EQ(s.substr(0, 6), "ATDT9,");
    EXPECT_EQ(s.back(), '\r');
    for (size_t i = 6; i + 1 < len; i++) EXPECT_TRUE(s[i] >= '0' && s[i] <= '9') << s;
    for (size_t i = len; i < sizeof cfgbuiltin.telnum; i++) EXPECT_EQ(t[i], 0) << i;
}

// Each run starts from the built-in record, whatever the run before changed.
TEST(ConfigRecord, EveryRunStartsFromBuiltIn)
{
    vpc::Machine m;
    m.exec([] {
        cfg.hs = 5;
        cfg.lpt1 = 1;
        std::strcpy(cfg.telnum, "ATDM\r");
    });
    ConfigRecord seen{};
    m.exec([&] { seen = cfg; });
    EXPECT_EQ(std::memcmp(&seen, &cfgbuiltin, sizeof seen), 0);
}

}  // namespace
