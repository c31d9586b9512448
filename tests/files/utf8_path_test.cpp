#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "Utf8Path.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

TEST(Utf16Length, CountsAsWindowsAndRefusesBrokenUtf8) {
    const struct {
        std::string text;
        size_t units;  // npos: not valid UTF-8
    } cases[] = {
        {"", 0},
        {"Game.exe", 8},
        {u8"数据\\存档.dat", 9},
        {"\xC2\xB9", 1},              // two bytes
        {"\xF0\x9F\x8E\xAE", 2},      // beyond the basic plane: a surrogate pair
        {"\xF4\x8F\xBF\xBF", 2},      // U+10FFFF, the last there is
        {"\xEF\xBF\xBF", 1},
        {"\xFF", std::string::npos},
        {"\x80", std::string::npos},  // a continuation byte with no lead
        {"a\xC3", std::string::npos}, // cut short
        {"\xE6\x95", std::string::npos},
        {"\xC0\xAF", std::string::npos},  // '/' spelt in two bytes
        {"\xE0\x80\xAF", std::string::npos},
        {"\xF0\x80\x80\xAF", std::string::npos},
        {"\xED\xA0\x80", std::string::npos},  // a surrogate
        {"\xED\xBF\xBF", std::string::npos},
        {"\xF4\x90\x80\x80", std::string::npos},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", std::string::npos},
        {"\xC3\x28", std::string::npos},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(IsValidUtf8(c.text), c.units != std::string::npos) << c.text;
        std::wstring wide;
        EXPECT_EQ(Utf8ToWidePath(c.text, wide), c.units != std::string::npos) << c.text;
        if (c.units != std::string::npos) {
            EXPECT_EQ(wide.size(), c.units) << c.text;
        }
    }
}

TEST(Utf8ToWidePath, LongPathsTakeTheExtendedForm) {
    const std::string d100(100, 'd');
    const std::wstring w100(100, L'd');
    wchar_t current[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    std::wstring here(current, n);
    if (here.back() != L'\\') here += L'\\';
    const struct {
        std::string path;
        std::wstring wide;  // empty: refused
    } cases[] = {
        {"C:\\a\\b.txt", L"C:\\a\\b.txt"},  // short paths are handed on as they are
        {"C:/a/./b/../c.txt", L"C:/a/./b/../c.txt"},
        {"a\\b.txt", L"a\\b.txt"},
        {"C:\\" + std::string(244, 'x'), std::wstring(L"C:\\") + std::wstring(244, L'x')},  // 247 characters
        {"C:\\" + std::string(245, 'x'), std::wstring(L"\\\\?\\C:\\") + std::wstring(245, L'x')},
        {"C:/" + d100 + "/./" + d100 + "/skip/../" + d100 + "/f.txt.korvane-new.part",
         L"\\\\?\\C:\\" + w100 + L"\\" + w100 + L"\\" + w100 + L"\\f.txt.korvane-new.part"},
        {"C:\\" + d100 + "\\" + d100 + "\\" + d100 + "\\trailing. .",  // Windows drops trailing dots and blanks
         L"\\\\?\\C:\\" + w100 + L"\\" + w100 + L"\\" + w100 + L"\\trailing"},
        {"\\\\server\\share\\" + d100 + "\\" + d100 + "\\" + d100,
         L"\\\\?\\UNC\\server\\share\\" + w100 + L"\\" + w100 + L"\\" + w100},
        {d100 + "\\" + d100 + "\\" + d100, L"\\\\?\\" + here + w100 + L"\\" + w100 + L"\\" + w100},
        {"\\\\?\\C:\\" + d100 + "/" + d100 + "/" + d100, L"\\\\?\\C:\\" + w100 + L"/" + w100 + L"/" + w100},
        {"C:\\" + std::string(kWidePathChars, 'x'), L""},  // beyond what is converted at all
        {"C:\\" + std::string(kWidePathChars - 6, 'x'), L""},  // fits only without the prefix
        {std::string("C:\\a\0b", 6), L""},
    };
    for (const auto& c : cases) {
        std::wstring wide = L"left over";
        EXPECT_EQ(Utf8ToWidePath(c.path, wide), !c.wide.empty()) << c.path;
        EXPECT_TRUE(wide == c.wide) << c.path << " gave " << WideToUtf8(wide);
    }
}

// Staging and resume names are longer than the final name; where the final path only just fits
// the plain limit, every file call the engine makes must still reach them.
TEST(Utf8ToWidePath, FileCallsReachPathsBeyondThePlainLimit) {
    const testenv::TempDir temp("long");
    const std::string root = temp.Path();
    ASSERT_FALSE(root.empty());
    std::string folder = root;
    while (folder.size() < 300) folder += "\\" + std::string(60, 'f');
    const std::string file = folder + u8"\\存档.dat.korvane-new.part";

    ASSERT_TRUE(LoadMd5Provider());
    ASSERT_TRUE(MakeFolders(folder));
    ASSERT_TRUE(WriteFileBytes(file, "abc"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(FileSize64(file), 3);
    EXPECT_GT(FileModifiedTime(file), 0);
    EXPECT_EQ(ReadFileText(file), "abc");
    EXPECT_EQ(Md5OfFile(file), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ListFilesRecursive(root), std::vector<std::string>{file});
}

}  // namespace
