/*
 * Exercises the FileUtils path and file helpers on real files in a temporary folder, and on the
 * user data file. FileUtilsTest gives each fixture test its own folder, and At names a path inside
 * it. InstallDirOverride redirects GetInstallDir only while it is in scope, and WriteUserData
 * follows that redirected folder. Sorted makes listings comparable, since no order is relied upon.
 */
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "FileUtils.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// Members initialise in declaration order, so temp must exist before dir reads its path.
struct FileUtilsTest : ::testing::Test {
    testenv::TempDir temp{"files"};
    std::string dir = temp.Path();
    std::string At(const std::string& name) const { return temp.Sub(name); }
};

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// "C:" fails because nothing follows the colon, and "1:", "[:" and "\xC3:" fail because they don't
// start with a letter. UNC and slash-rooted paths are not counted as absolute, while
// drive-relative "Z:x" and "a:/b" are.
TEST(IsAbsolutePath, NeedsLetterColonAndMore) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:", false},   {"\\\\server\\share", false}, {"1:\\x", false}, {"c:\\", true},
        {"Z:x", true},   {"", false},                  {"/x/y", false},  {"\xC3:\\x", false},
        {"[:\\x", false}, {"a:/b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

// In "aa" with "a" becoming "aa", each match is replaced once and the search goes on past the
// inserted text. The result is "aaaa" rather than a loop that never ends.
TEST(ReplaceAll, ReplacesEveryOccurrenceAndEnds) {
    const struct {
        const char *text, *from, *to, *result;
    } cases[] = {
        {"a/b/c", "/", "\\", "a\\b\\c"},
        {"a\\b", "\\", "/", "a/b"},
        {"my file name", " ", "%20", "my%20file%20name"},
        {"unchanged", "/", "\\", "unchanged"},
        {"", "/", "\\", ""},
        {"x", "", "y", "x"},         // nothing to look for
        {"aa", "a", "aa", "aaaa"},   // the replacement holds the pattern: must still end
        {"abab", "ab", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << c.text;
}

TEST_F(FileUtilsTest, FileExistsOnlyForFiles) {
    WriteFileBytes(At("empty"), "");
    WriteFileBytes(At(u8"数据.txt"), "x");
    MakeFolders(At("folder"));
    EXPECT_TRUE(FileExists(At("empty")));
    EXPECT_TRUE(FileExists(At(u8"数据.txt")));
    EXPECT_FALSE(FileExists(At("folder")));
    EXPECT_FALSE(FileExists(At("missing")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(At(std::string(600, 'a'))));  // longer than the path buffer
    EXPECT_FALSE(FileExists(At("bad\xff\xfe")));            // not UTF-8
    EXPECT_FALSE(FileExists(At("empty") + std::string("\0tail", 5)));  // names another file
}

// One byte past kMaxTextFileSize triggers the size limit. A missing, empty or oversized file all
// read as "", so an empty result cannot tell them apart.
TEST_F(FileUtilsTest, ReadFileTextStopsAtZeroByteAndRefusesHugeFiles) {
    WriteFileBytes(At("empty"), "");
    WriteFileBytes(At("zero"), std::string("ab\0cd", 5));
    WriteFileBytes(At(u8"文本.txt"), u8"内容");
    MakeSizedFile(At("huge"), kMaxTextFileSize + 1);
    EXPECT_EQ(ReadFileText(At("missing")), "");
    EXPECT_EQ(ReadFileText(At("empty")), "");
    EXPECT_EQ(ReadFileText(At("zero")), "ab");
    EXPECT_EQ(ReadFileText(At(u8"文本.txt")), u8"内容");
    EXPECT_EQ(ReadFileText(At("huge")), "");
}

// Five GiB does not fit in 32 bits, so a truncated size would show here. The time is written and
// read back unchanged, and a missing file gives 0 for both size and time rather than failing.
TEST_F(FileUtilsTest, SizeAndTimeUse64Bits) {
    WriteFileBytes(At(u8"名.bin"), "12345");
    SetModifiedTime(At(u8"名.bin"), 1700000123);
    const int64_t fiveGiB = 5LL << 30;
    MakeSizedFile(At("big"), fiveGiB);
    EXPECT_EQ(FileSize64(At(u8"名.bin")), 5);
    EXPECT_EQ(FileModifiedTime(At(u8"名.bin")), 1700000123);
    EXPECT_EQ(FileSize64(At("big")), fiveGiB);
    EXPECT_EQ(FileSize64(At("missing")), 0);
    EXPECT_EQ(FileModifiedTime(At("missing")), 0);
}

// With the "exe" filter, b.EXE and c.exe.bak are left out while a file named just "exe" is kept.
// Names starting with a dot, including the .git folder and everything under it, are skipped.
TEST_F(FileUtilsTest, ListFilesFiltersAndSkipsDotNames) {
    for (const char* name : {"a.exe", "b.EXE", "c.exe.bak", "exe", ".hidden", u8"游戏.exe"}) WriteFileBytes(At(name), "");
    MakeFolders(At(".git"));
    WriteFileBytes(At(".git\\inner.exe"), "");
    MakeFolders(At("sub"));
    WriteFileBytes(At("sub\\d.exe"), "");
    WriteFileBytes(At("sub\\e.txt"), "");

    std::vector<std::string> exes;
    EXPECT_EQ(ListFiles(dir, "exe", true, exes), 0u);
    EXPECT_EQ(Sorted(exes), Sorted({At("a.exe"), At("exe"), At("sub\\d.exe"), At(u8"游戏.exe")}));

    std::vector<std::string> top;
    EXPECT_EQ(ListFiles(dir, "", false, top), 0u);
    EXPECT_EQ(Sorted(top), Sorted({At("a.exe"), At("b.EXE"), At("c.exe.bak"), At("exe"), At(u8"游戏.exe")}));

    // Seven files: the five top-level names plus sub\d.exe and sub\e.txt. The hidden file and
    // .git\inner.exe are not counted.
    EXPECT_EQ(ListFilesRecursive(dir).size(), 7u);
    EXPECT_TRUE(ListFilesRecursive(At("missing")).empty());

    // A folder given with its final backslash, as GetInstallDir gives it, doubles the separator.
    std::vector<std::string> doubled;
    ListFiles(dir + "\\sub\\", "txt", false, doubled);
    EXPECT_EQ(doubled, std::vector<std::string>{dir + "\\sub\\\\e.txt"});
}

// The build gives the folder with forward slashes, which are turned into backslashes before
// comparing.
TEST(GetModuleDir, IsTheExecutablesFolder) {
    // Where the build put this program, as Wine names the Unix folder.
    std::string expected = KORVANE_TEST_PROGRAM_DIR;
    for (char& c : expected)
        if (c == '/') c = '\\';
    EXPECT_EQ(expected, GetModuleDir());
}

// An override without a final backslash gets one added, and one that already ends in a backslash
// keeps it as is. Leaving each scope restores the system value.
TEST(GetInstallDir, ProgramsFolderOrOverride) {
    std::string system = GetInstallDir();
    ASSERT_GE(system.size(), 8u);
    EXPECT_TRUE(IsAbsolutePath(system));
    EXPECT_EQ(system.substr(system.size() - 6), "\\QELO\\");
    {
        InstallDirOverride over("D:\\Staging");
        EXPECT_EQ(GetInstallDir(), "D:\\Staging\\");
    }
    {
        InstallDirOverride over(u8"D:\\游戏\\");
        EXPECT_EQ(GetInstallDir(), u8"D:\\游戏\\");
    }
    EXPECT_EQ(GetInstallDir(), system);
}

TEST_F(FileUtilsTest, WriteUserDataStoresInQarvelSection) {
    InstallDirOverride over(dir);
    WriteUserData("spreadid", "https://example.com/p");
    WriteUserData("other", "2");
    char value[64] = {};
    GetPrivateProfileStringA("qarvel", "spreadid", "", value, sizeof value, At("userdata.ini").c_str());
    EXPECT_STREQ(value, "https://example.com/p");
    GetPrivateProfileStringA("qarvel", "other", "", value, sizeof value, At("userdata.ini").c_str());
    EXPECT_STREQ(value, "2");
}

}  // namespace
