// Files the updater puts in place, leaves behind or clears away.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "FileReplacement.h"
#include "FileUtils.h"
#include "Leftovers.h"
#include "LocalFiles.h"
#include "folder_link.h"
#include "test_env.h"
#include "test_files.h"

using testenv::PathExists;
using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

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

// A record rewritten whole or not at all, with no staging file left either way.
TEST(WriteFileAtomically, ReplacesTheRecordOrLeavesItAsItWas) {
    testenv::TempDir temp{"atomic"};
    const std::string record = temp.Sub("record.dat");
    ASSERT_TRUE(WriteFileAtomically(record, "first"));
    ASSERT_TRUE(WriteFileAtomically(record, std::string("second\0!", 8)));
    EXPECT_EQ(std::string("second\0!", 8), ReadFileBytes(record));
    ASSERT_TRUE(WriteFileAtomically(record, ""));
    EXPECT_TRUE(PathExists(record) && ReadFileBytes(record).empty());
    EXPECT_FALSE(PathExists(record + ".korvane-new"));

    // A folder under the name cannot be replaced; a missing folder takes no staging file.
    const std::string folder = temp.Sub("taken");
    ASSERT_TRUE(MakeDirectory(folder));
    EXPECT_FALSE(WriteFileAtomically(folder, "x"));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(WriteFileAtomically(temp.Sub("missing\\record.dat"), "x"));
    EXPECT_FALSE(PathExists(record + ".korvane-new") || PathPresent(folder + ".korvane-new"));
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
        {"gameFiles.dat.part", true},
        {"UPDATES.DAT.part", true},
        {"vostInstall.exe.part", true},
        // Scratch files a killed run leaves: the whole block index, a delta assembly, signatures
        // on their way in, a record being rewritten.
        {"data\\big.pak.korvane-index", true},
        {"data\\big.pak.korvane-index.part", true},
        {"data\\big.pak.korvane-delta", true},
        {"gameFiles.dat.minisig.korvane-new", true},
        {"gameFiles.dat.minisig.korvane-new.part", true},
        {"vostInstall.exe.korvane-new.minisig.korvane-new", true},
        {"releaseSequence.dat.korvane-new", true},
        {"data\\b.dat", false},
        {"data\\b.dat.part", false},          // b.dat is listed: the game's own partial download of it
        {"notes.part", false},               // not something the updater fetches
        {"data\\listed.korvane-new", false},  // the manifest names it: a game file
        {"readme.txt", false},
        {"data\\c.dat", false},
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
    EXPECT_EQ(6u, remaining.size());
    EXPECT_TRUE(PathExists(install + "notes.part"));
}

// What a run cut off between the two renames of a file in use leaves, and what the next start
// makes of it: the old copy is the file's only copy until the new one is in place.
TEST(Leftovers, OldCopyOfAMissingFileIsPutBack) {
    const uint64_t kOld = 0x01d0000000000000ull, kNewer = 0x01d1000000000000ull;
    const struct Copy {
        const char* name;
        const char* bytes;
        uint64_t written;
    } none = {nullptr, nullptr, 0};
    const struct {
        const char* what;
        const char* target;  // its bytes, or null for a missing file
        Copy copies[2];
        const char* after;   // the target's bytes afterwards, null: still missing
    } cases[] = {
        {"missing: its old copy goes back", nullptr, {{"game.dll.1c-1.korvane-old", "v1", kOld}, none}, "v1"},
        {"present: the old copy goes", "v2", {{"game.dll.1c-1.korvane-old", "v1", kOld}, none}, "v2"},
        {"missing, two old copies: the one written last", nullptr,
         {{"game.dll.1c-1.korvane-old", "v1", kOld}, {"game.dll.2d-7.KORVANE-OLD", "v2", kNewer}}, "v2"},
        {"a name of no run's making is only deleted", nullptr, {{"game.dll.korvane-old", "v1", kOld}, none}, nullptr},
        {"nor is an id that is no number", nullptr, {{"game.dll.x-1.korvane-old", "v1", kOld}, none}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string install = testenv::MakeTempDir("aside") + "\\";
        const std::string target = install + "bin\\game.dll";
        if (c.target) {
            ASSERT_TRUE(WriteFileBytes(target, c.target));
        }
        for (const Copy& copy : c.copies) {
            if (!copy.name) continue;
            const std::string path = install + "bin\\" + copy.name;
            ASSERT_TRUE(WriteFileBytes(path, copy.bytes));
            HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            const FILETIME time = {static_cast<DWORD>(copy.written), static_cast<DWORD>(copy.written >> 32)};
            SetFileTime(h, nullptr, nullptr, &time);
            CloseHandle(h);
        }
        const std::vector<std::string> remaining = RemoveSetAsideFiles(install, ListFilesRecursive(install));
        EXPECT_EQ(c.after ? std::vector<std::string>{"bin\\game.dll"} : std::vector<std::string>{},
                  Names(install.substr(0, install.size() - 1)));
        if (c.after) {
            EXPECT_EQ(c.after, ReadFileBytes(target));
            // The file counts among the installation's files, named as the listing names it.
            EXPECT_EQ(std::vector<std::string>{install + "\\bin\\game.dll"}, remaining);
        } else {
            EXPECT_TRUE(remaining.empty());
        }
    }
}

// A player who moved a game folder elsewhere and linked it back: whatever lies behind the link is
// the player's, and the listing that counts the installation does not reach it either.
TEST(Leftovers, LinkedFolderIsNeitherListedNorCleared) {
    const std::string outside = testenv::MakeTempDir("moved");
    const std::string install = testenv::MakeTempDir("linked") + "\\";
    const char* const behindTheLink[] = {"x.dat", "x.dat.korvane-new", "y.dat.korvane-delta", "z.dat.1-1.korvane-old"};
    for (const char* name : behindTheLink) ASSERT_TRUE(WriteFileBytes(outside + "\\" + name, "mine"));
    ASSERT_TRUE(WriteFileBytes(install + "own.dat.korvane-new", "x"));
    const testenv::FolderLink link(install + "moved", outside);
    ASSERT_TRUE(link.Made());

    std::vector<std::string> linked;
    const std::vector<std::string> listing = ListFilesRecursive(install, &linked);
    EXPECT_EQ(std::vector<std::string>{install + "\\own.dat.korvane-new"}, listing);
    EXPECT_EQ(std::vector<std::string>{install + "\\moved"}, linked);

    RemoveSetAsideFiles(install, ListFilesRecursive(install));
    RemoveStagingLeftovers(install, ListedPaths());
    EXPECT_FALSE(PathExists(install + "own.dat.korvane-new"));
    for (const char* name : behindTheLink) EXPECT_TRUE(PathExists(outside + "\\" + name)) << name;
}

}  // namespace
