// The player's download cap from the command line or the INI file, and how it meets the game team's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "DownloadLimit.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

TEST(DownloadLimit, CountsAreDecimalAndNothingElse) {
    const struct {
        const char* text;
        int64_t kib;
    } cases[] = {
        {"512", 512}, {"0", 0}, {"", -1}, {"-5", -1}, {"+5", -1}, {"5 ", -1}, {"1e3", -1}, {"0x10", -1},
        {"999999999999999999", kMostLimitKiB},  // as good as no cap, and no overflow once in bytes
        {"9999999999999999999", -1},            // past what a count may hold
    };
    for (const auto& c : cases) EXPECT_EQ(c.kib, ReadLimitKiB(c.text)) << c.text;
}

TEST(DownloadLimit, SwitchOutsideTheBracesWinsOverTheIniLine) {
    testenv::TempDir temp("limit");
    const std::string ini = temp.Sub("userdata.ini");
    const std::string exe = "\"C:\\QELO\\Korvane.exe\"";
    const struct {
        std::string line;
        const char* iniText;  // nullptr: no file
        int64_t kib;
    } cases[] = {
        {exe + " {k:1}", nullptr, 0},
        {exe + " /limit=512 {k:1}", nullptr, 512},
        {exe + " {k:1} /LIMIT=64", nullptr, 64},
        {exe + " {k:1 /limit=512 x}", nullptr, 0},  // inside the braces: the game's
        {exe + " {k:1}", "[qarvel]\r\nspreadid=https://x/\r\nlimit=300\r\n", 300},
        {exe + " /limit=100 {k:1}", "[qarvel]\r\nlimit=300\r\n", 100},
        {exe + " /limit=0", "[qarvel]\r\nlimit=300\r\n", 0},  // the player lifts the cap for this run
        {exe + " /limit=fast", "[qarvel]\r\nlimit=300\r\n", 300},  // no count: the INI line stands
        {exe + " /limit= /limit=20", nullptr, 20},
        {exe + " /limits=5", nullptr, 0},  // another switch
        {exe, "[qarvel]\r\nlimit=lots\r\n", 0},
        {exe, "[other]\r\nlimit=300\r\n", 0},
        {exe, "[qarvel]\r\nlimit=\xE4\xB8\x80\xE4\xBA\x8C\r\n", 0},
    };
    for (const auto& c : cases) {
        DeleteFileA(ini.c_str());
        if (c.iniText) ASSERT_TRUE(testenv::WriteFileBytes(ini, c.iniText));
        EXPECT_EQ(c.kib, PlayerLimitKiB(c.line, ini)) << c.line << " | " << (c.iniText ? c.iniText : "");
    }
    DeleteFileA(ini.c_str());
}

TEST(DownloadLimit, TheLowerOfTheSetCapsWins) {
    const struct {
        int64_t player, team, bytesPerSecond;
    } cases[] = {
        {0, 0, 0},
        {512, 0, 512 * 1024},
        {0, 2048, 2048 * 1024},
        {512, 2048, 512 * 1024},    // the player's lower setting wins
        {4096, 2048, 2048 * 1024},  // a higher one does not lift the team's
        {-3, 100, 100 * 1024},
        {kMostLimitKiB * 4, 0, kMostLimitKiB * 1024},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bytesPerSecond, CapBytesPerSecond(c.player, c.team)) << c.player << " " << c.team;
}

}  // namespace
