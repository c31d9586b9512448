/*
 * Tables paths against IsSafeRelativePath. Plain relative names, either separator, UTF-8 names and
 * current-folder parts pass. Empty paths, parent steps, rooted, drive-qualified, network,
 * stream-suffixed, NUL-bearing and device names fail.
 */
#include <gtest/gtest.h>

#include "PathSafety.h"

namespace {

TEST(IsSafeRelativePath, RefusesEveryWayOutOfTheFolder) {
    const struct {
        // A std::string rather than a pointer, so the case built with an explicit length keeps its
        // embedded NUL and the parts after it.
        std::string path;
        bool safe;
    } cases[] = {
        {"Game.exe", true},
        {"data/maps/a.map", true},
        {"data\\maps\\a.map", true},
        {u8"数据/存档.dat", true},
        {"./a/./b", true},
        {"a..b/c..", true},  // dots inside names are plain names
        {"console.txt/com10/lpt0", true},
        {"", false},
        {"..", false},
        {"../Game.exe", false},
        {"data/../../x", false},
        {"data\\..\\..\\x", false},
        {"data/..", false},
        {".. /x", false},  // the system drops the trailing space and dots
        {"a/.../b", false},
        {"/etc/passwd", false},
        {"\\Windows\\x.dll", false},
        {"\\\\server\\share\\x", false},
        {"//server/share/x", false},
        {"C:\\Windows\\x.dll", false},
        {"c:relative", false},
        {"file.txt:stream", false},
        {std::string("a\0/../../b", 10), false},
        {"data/CON", false},  // devices answer in every folder
        {"nul.txt", false},
        {"data/com1.log", false},
        {"Lpt9 .dat", false},
    };
    // Quoting the path in the message keeps an empty or trailing-space case visible.
    for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
}

}  // namespace
