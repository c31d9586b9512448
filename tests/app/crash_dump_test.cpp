// The crash dump's file name and how its file is made; the dump itself is written in the end-to-end run.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "CrashDump.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

TEST(CrashDump, NameCarriesLocalTimeAndProcess) {
    SYSTEMTIME t = {};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 7;
    t.wMinute = 8;
    t.wSecond = 9;
    EXPECT_EQ("Dump-2024-03-05-07-08-09-1234.dmp", CrashDumpName(t, 1234));
    t.wMonth = 12;
    t.wHour = 23;
    EXPECT_EQ("Dump-2024-12-05-23-08-09-42.dmp", CrashDumpName(t, 42));
}

// The dump folder may be one other users can write to: a name they took beforehand (a plain file, or a
// link through which the elevated updater would write) is never opened, and the dump still gets a file.
TEST(CrashDump, FileIsAlwaysNewEvenWhereItsNameWasTaken) {
    testenv::TempDir dir("dump");
    const std::wstring folder = testenv::Wide(dir.Path()) + L"\\";
    SYSTEMTIME t = {};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    const std::string plain = dir.Sub(CrashDumpName(t, 77));
    const struct Case {
        const char* name;
        bool taken;
    } cases[] = {{"free name", false}, {"name taken beforehand", true}};
    std::vector<std::wstring> made;
    for (const Case& c : cases) {
        if (c.taken) ASSERT_TRUE(testenv::WriteFileBytes(plain, "planted"));
        std::wstring path;
        HANDLE file = CreateCrashDumpFile(folder, t, 77, &path);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << c.name;
        DWORD put = 0;
        EXPECT_TRUE(WriteFile(file, "dump", 4, &put, nullptr)) << c.name;
        CloseHandle(file);
        EXPECT_EQ(0u, path.rfind(folder + L"Dump-2024-03-05-00-00-00-77", 0)) << c.name;
        EXPECT_EQ(L".dmp", path.substr(path.size() - 4)) << c.name;
        EXPECT_EQ(c.taken, path != testenv::Wide(plain)) << c.name;
        if (c.taken) EXPECT_EQ("planted", testenv::ReadFileBytes(plain));
        made.push_back(path);
        for (const std::wstring& p : made) DeleteFileW(p.c_str());
        DeleteFileW(testenv::Wide(plain).c_str());
    }
    // No folder, or one that does not exist: no dump rather than one somewhere else.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashDumpFile(L"", t, 77));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateCrashDumpFile(folder + L"missing\\", t, 77));
}

}  // namespace
