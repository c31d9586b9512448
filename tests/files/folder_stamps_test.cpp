// Stamps from a folder listing: where the listing answers, it answers exactly as asking the file
// would (same stamp, or certainly missing); names it cannot judge are left to the file.
#include <gtest/gtest.h>
#include <windows.h>

#include "FileStamp.h"
#include "FolderStamps.h"
#include "Utf8Path.h"
#include "temp_dir.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

const char* Name(FolderStamps::Answer answer) {
    switch (answer) {
        case FolderStamps::kAbsent:
            return "absent";
        case FolderStamps::kStamped:
            return "stamped";
        default:
            return "ask the file";
    }
}

// The file's 8.3 alias, when the file system gives it one that differs from its name.
std::string ShortNameOf(const std::string& path) {
    wchar_t shortPath[MAX_PATH];
    const DWORD n = GetShortPathNameW(testenv::Wide(path).c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::wstring wide(shortPath, n);
    wide = wide.substr(wide.rfind(L'\\') + 1);
    const std::string name = WideToUtf8(wide);
    return name == path.substr(path.rfind('\\') + 1) ? std::string() : name;
}

TEST(FolderStamps, AnswersAsTheFileWouldOrLeavesItToTheFile) {
    testenv::TempDir temp{"stamps"};
    const std::string dir = temp.Path();
    const std::string longName = "a-name-too-long-for-eight-dot-three.extension";
    for (const char* name : {"plain.bin", "Mixed.Case.BIN", u8"数据.bin", u8"f\u0131le.bin", "trail", "sub\\inner.bin",
                             "other\\one.bin"})
        ASSERT_TRUE(WriteFileBytes(dir + "\\" + name, name));
    ASSERT_TRUE(WriteFileBytes(dir + "\\" + longName, "long"));
    SetModifiedTime(dir + "\\plain.bin", 1600000000);
    ASSERT_TRUE(MakeFolders(dir + "\\empty"));

    const struct {
        std::string path;
        FolderStamps::Answer expected;
    } cases[] = {
        {"plain.bin", FolderStamps::kStamped},
        {"PLAIN.BIN", FolderStamps::kStamped},
        {"mixed.case.bin", FolderStamps::kStamped},
        {longName, FolderStamps::kStamped},
        {"sub/inner.bin", FolderStamps::kStamped},
        {"other\\ONE.bin", FolderStamps::kStamped},
        {"absent.bin", FolderStamps::kAbsent},
        {"empty/absent.bin", FolderStamps::kAbsent},
        {"none/absent.bin", FolderStamps::kAbsent},
        {"none/deeper/absent.bin", FolderStamps::kAbsent},
        // Names the listing cannot judge as the system would.
        {u8"数据.bin", FolderStamps::kAskTheFile},
        {u8"\u6570\u636e.BIN", FolderStamps::kAskTheFile},
        {"file.bin", FolderStamps::kAskTheFile},  // a dotless i upper-cases to I
        {"FILE.BIN", FolderStamps::kAskTheFile},
        {"plain.bin.", FolderStamps::kAskTheFile},
        {"plain.bin ", FolderStamps::kAskTheFile},
        {"trail.", FolderStamps::kAskTheFile},
        {"p*.bin", FolderStamps::kAskTheFile},
        {"sub", FolderStamps::kAskTheFile},           // a folder
        {"plain.bin/x", FolderStamps::kAskTheFile},   // a file where a folder should be
        {std::string(250, 'n'), FolderStamps::kAskTheFile},  // too long for the plain form
    };
    FolderStamps folders;
    for (const auto& c : cases) {
        const std::string path = dir + "\\" + c.path;
        FileStamp listed, own;
        const FolderStamps::Answer answer = folders.Look(path, listed);
        EXPECT_STREQ(Name(answer), Name(c.expected)) << c.path;
        bool missing = false;
        const bool stamped = ReadFileStamp(path, own, &missing);
        if (answer == FolderStamps::kStamped) {
            ASSERT_TRUE(stamped) << c.path;
            EXPECT_EQ(listed.size, own.size) << c.path;
            EXPECT_EQ(listed.writeTime, own.writeTime) << c.path;
            EXPECT_EQ(listed.volume, own.volume) << c.path;
            EXPECT_EQ(listed.index, own.index) << c.path;
            EXPECT_NE(listed.index, 0u) << c.path;
        }
        if (answer == FolderStamps::kAbsent) {
            EXPECT_TRUE(!stamped && missing) << c.path;
        }
    }
}

// The 8.3 alias opens the file, so the listing knows it too.
TEST(FolderStamps, ShortAliasIsStampedAsItsFile) {
    testenv::TempDir temp{"alias"};
    const std::string dir = temp.Path();
    const std::string longName = "a-name-too-long-for-eight-dot-three.extension";
    ASSERT_TRUE(WriteFileBytes(dir + "\\" + longName, "long"));
    const std::string alias = ShortNameOf(dir + "\\" + longName);
    if (alias.empty()) GTEST_SKIP() << "the file system gives " << longName << " no 8.3 alias";
    FolderStamps folders;
    FileStamp listed, own;
    EXPECT_EQ(folders.Look(dir + "\\" + alias, listed), FolderStamps::kStamped) << alias;
    ASSERT_TRUE(ReadFileStamp(dir + "\\" + longName, own));
    EXPECT_EQ(listed, own);
}

TEST(FolderStamps, FolderIsListedOnceAndAnsweredFromThen) {
    testenv::TempDir temp{"stamps"};
    const std::string dir = temp.Path();
    ASSERT_TRUE(WriteFileBytes(dir + "\\a.bin", "a"));
    FolderStamps folders;
    FileStamp stamp;
    ASSERT_EQ(folders.Look(dir + "\\a.bin", stamp), FolderStamps::kStamped);
    // Files that come later are not in the listing already taken; the check runs on one snapshot.
    ASSERT_TRUE(WriteFileBytes(dir + "\\b.bin", "b"));
    EXPECT_EQ(folders.Look(dir + "\\b.bin", stamp), FolderStamps::kAbsent);
    EXPECT_EQ(FolderStamps().Look(dir + "\\b.bin", stamp), FolderStamps::kStamped);
}

}  // namespace
