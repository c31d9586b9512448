// Files the updater puts in place, leaves behind or clears away, and the repair switch.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "FileReplacement.h"
#include "Leftovers.h"
#include "RepairCheck.h"
#include "app_test_util.h"

using apptest::PathExists;
using apptest::ReadFileBytes;
using apptest::WriteFileBytes;

namespace {

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& path : ListFilesRecursive(folder)) names.push_back(path.substr(folder.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PutInPlace, FileInUseIsRenamedAsideWhereTheSystemAllowsIt) {
    const DWORD kNotHeld = 0xffffffff;
    const struct {
        const char* name;
        DWORD holderShare;  // how another program holds the old file open
        bool readOnly;
        bool replaced;
    } cases[] = {
        {"free", kNotHeld, false, true},
        {"read-only", kNotHeld, true, true},
        // A loaded DLL or a running program: no overwriting, but renaming is allowed.
        {"held-delete-sharing", FILE_SHARE_READ | FILE_SHARE_DELETE, false, true},
        {"held-read-sharing", FILE_SHARE_READ, false, false},
        {"held-no-sharing", 0, false, false},
    };
    for (const auto& c : cases) {
        const std::string dir = testenv::MakeTempDir("put");
        const std::string target = dir + "\\game.dll", staging = target + kStagingSuffix;
        ASSERT_TRUE(WriteFileBytes(target, "old"));
        ASSERT_TRUE(WriteFileBytes(staging, "new"));
        if (c.readOnly) SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE holder = c.holderShare == kNotHeld ? INVALID_HANDLE_VALUE
                                                  : CreateFileA(target.c_str(), GENERIC_READ, c.holderShare, nullptr,
                                                                OPEN_EXISTING, 0, nullptr);
        ASSERT_EQ(c.holderShare == kNotHeld, holder == INVALID_HANDLE_VALUE) << c.name;

        EXPECT_EQ(c.replaced, PutInPlace(staging, target)) << c.name;
        if (holder != INVALID_HANDLE_VALUE) {
            // The program that holds it goes on reading the old bytes.
            char bytes[4] = "";
            DWORD got = 0;
            EXPECT_TRUE(ReadFile(holder, bytes, 3, &got, nullptr)) << c.name;
            EXPECT_EQ("old", std::string(bytes, got)) << c.name;
            CloseHandle(holder);
        }
        EXPECT_EQ(c.replaced ? "new" : "old", ReadFileBytes(target)) << c.name;
        // Replaced: nothing but the file (an old copy still in use would wait for the next start).
        // Refused: the old file and the staging file, which the caller removes.
        const std::vector<std::string> expected =
            c.replaced ? std::vector<std::string>{"game.dll"} : std::vector<std::string>{"game.dll", "game.dll.korvane-new"};
        EXPECT_EQ(expected, Names(dir)) << c.name;
    }
}

TEST(Leftovers, OnlyTheUpdatersOwnUnlistedFilesGo) {
    const std::string dir = testenv::MakeTempDir("left");
    const std::string install = dir + "\\";
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {"data\\a.dat.korvane-new", true},
        {"data\\a.dat.korvane-new.part", true},
        {"data\\b.dat.part", true},          // b.dat is listed: the downloader's partial copy of it
        {"gameFiles.dat.part", true},
        {"UPDATES.DAT.part", true},
        {"vostInstall.exe.part", true},
        {"data\\b.dat", false},
        {"notes.part", false},               // not something the updater fetches
        {"data\\listed.korvane-new", false},  // the manifest names it: a game file
        {"readme.txt", false},
        {"data\\c.dat.1f-2.korvane-old", false},  // old copies go at the start, not here
    };
    for (const auto& c : cases) ASSERT_TRUE(WriteFileBytes(install + c.name, "x")) << c.name;
    ListedPaths listed;
    listed.Add("data/B.dat");
    listed.Add("data/listed.korvane-new");
    RemoveStagingLeftovers(install, listed);
    for (const auto& c : cases) EXPECT_EQ(!c.removed, PathExists(install + c.name)) << c.name;

    const std::vector<std::string> remaining = RemoveSetAsideFiles(install, ListFilesRecursive(install));
    EXPECT_FALSE(PathExists(install + "data\\c.dat.1f-2.korvane-old"));
    EXPECT_EQ(4u, remaining.size());
    EXPECT_TRUE(PathExists(install + "notes.part"));
}

TEST(RepairCheck, SwitchBesideTheLaunchParameterOrVariable) {
    const struct {
        const char* line;
        const char* variable;
        bool repair;
    } cases[] = {
        {"\"C:\\Program Files\\QELO\\Korvane.exe\" {k:1}", nullptr, false},
        {"\"C:\\Program Files\\QELO\\Korvane.exe\" /repair {k:1}", nullptr, true},
        {"\"C:\\Program Files\\QELO\\Korvane.exe\" {k:1} /REPAIR", nullptr, true},
        {"C:\\QELO\\Korvane.exe /repair", nullptr, true},
        // Inside the braces it belongs to the launch parameter.
        {"\"C:\\QELO\\Korvane.exe\" {k:1 /repair}", nullptr, false},
        {"\"C:\\QELO\\Korvane.exe\" {a} /repair {b}", nullptr, false},
        {"\"C:\\QELO\\Korvane.exe\" /repairs", nullptr, false},
        {"\"C:\\QELO\\/repair\\Korvane.exe\"", nullptr, false},
        {"\"C:\\QELO\\Korvane.exe\"", "1", true},
        {"\"C:\\QELO\\Korvane.exe\"", "0", false},
        {"\"C:\\QELO\\Korvane.exe\"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.repair, RepairRequested(c.line, c.variable)) << c.line;
}

}  // namespace
