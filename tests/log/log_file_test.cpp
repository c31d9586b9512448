// The support log: time-stamped lines, buffered yet complete at the end of the process, rotated at
// 1 MiB with one previous file kept.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <regex>

#include "DebugTrace.h"
#include "LogFile.h"
#include "Utf8Path.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

const char kChildFolderVariable[] = "KORVANE_LOG_TEST_CHILD";

std::wstring Folder(const std::string& dir) {
    std::wstring wide;
    Utf8ToWidePath(dir + "\\", wide);
    return wide;
}

// A log of our own for the test, with whatever earlier tests traced already written elsewhere.
struct LogFileTest : ::testing::Test {
    std::string dir = testenv::MakeTempDir("log");
    std::string log = dir + "\\" + kLogFileName;
    std::string previous = dir + "\\" + kPreviousLogFileName;
    void SetUp() override {
        ASSERT_TRUE(OpenLogFile(Folder(testenv::MakeTempDir("log-earlier"))));
        CloseLogFile();
    }
    void TearDown() override { CloseLogFile(); }
};

TEST_F(LogFileTest, LinesAreStampedAndWrittenInBlocks) {
    DebugTrace("before the log %s\n", "opened");
    ASSERT_TRUE(OpenLogFile(Folder(dir)));
    DebugTrace("one %d\n", 1);
    DebugTrace("two\n\n");
    EXPECT_EQ(ReadFileBytes(log).find("two"), std::string::npos);  // still collected
    FlushLogFile();
    const std::string text = ReadFileBytes(log);
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )" + std::to_string(GetCurrentProcessId()) + " ";
    EXPECT_TRUE(std::regex_match(text, std::regex(stamp + "before the log opened\r\n" + stamp + "one 1\r\n" + stamp +
                                                  "two\r\n")))
        << text;
}

// The local time as the log writes it, to the millisecond.
std::string LocalNow() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond, t.wMilliseconds);
    return text;
}

TEST_F(LogFileTest, EachStampShowsTheTimeOfItsLine) {
    ASSERT_TRUE(OpenLogFile(Folder(dir)));
    // Lines in two different seconds: the date and time are made once a second and must move on.
    std::vector<std::string> before, after;
    for (int i = 0; i < 2; ++i) {
        for (int wait = 0; i > 0 && wait < 300 && LocalNow().substr(0, 19) == after[0].substr(0, 19); ++wait) Sleep(10);
        before.push_back(LocalNow());
        DebugTrace("timed %d\n", i);
        after.push_back(LocalNow());
    }
    ASSERT_NE(before[1].substr(0, 19), after[0].substr(0, 19));
    FlushLogFile();
    const std::string text = ReadFileBytes(log);
    for (int i = 0; i < 2; ++i) {
        const size_t line = text.find("timed " + std::to_string(i) + "\r\n");
        ASSERT_NE(line, std::string::npos);
        const size_t start = text.rfind("\r\n", line);
        const std::string stamp = text.substr(start == std::string::npos ? 0 : start + 2, 23);
        EXPECT_LE(before[i], stamp) << i;
        EXPECT_LE(stamp, after[i]) << i;
    }
}

TEST_F(LogFileTest, RotatesAtOneMebibyteKeepingOnePreviousFile) {
    ASSERT_TRUE(OpenLogFile(Folder(dir)));
    const std::string filler(1000, 'x');
    const int lines = 3000;  // about 3 MiB: two rotations
    for (int i = 0; i < lines; ++i) DebugTrace("line %05d %s\n", i, filler.c_str());
    FlushLogFile();
    const std::string current = ReadFileBytes(log), older = ReadFileBytes(previous);
    EXPECT_LE(current.size(), 1024u * 1024u);
    EXPECT_LE(older.size(), 1024u * 1024u);
    EXPECT_GT(older.size(), 512u * 1024u);
    EXPECT_EQ(current.find("line 00000 "), std::string::npos);
    EXPECT_EQ(older.find("line 00000 "), std::string::npos);
    // No line lost across the last rotation: the previous file ends where the current one starts.
    const size_t lastOld = older.rfind("line ");
    const size_t firstNew = current.find("line ");
    ASSERT_NE(lastOld, std::string::npos);
    ASSERT_NE(firstNew, std::string::npos);
    EXPECT_EQ(std::atoi(older.c_str() + lastOld + 5) + 1, std::atoi(current.c_str() + firstNew + 5));
    EXPECT_NE(current.find("line 02999 "), std::string::npos);
}

// A viewer holding the previous file open without delete sharing keeps it from being replaced: the
// current file then starts over instead of growing past its share of the 2 MiB.
TEST_F(LogFileTest, RotationThatCannotReplaceThePreviousFileStartsOver) {
    WriteFileBytes(previous, "held by a viewer\r\n");
    HANDLE viewer = CreateFileA(previous.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(OpenLogFile(Folder(dir)));
    const std::string filler(1000, 'x');
    const int lines = 3600;  // about 3.6 MiB
    for (int i = 0; i < lines; ++i) DebugTrace("line %05d %s\n", i, filler.c_str());
    FlushLogFile();
    CloseLogFile();
    // The viewer's hold is real: the previous file was never replaced.
    EXPECT_FALSE(MoveFileExA(log.c_str(), previous.c_str(), MOVEFILE_REPLACE_EXISTING));
    CloseHandle(viewer);
    const std::string current = ReadFileBytes(log);
    EXPECT_EQ(ReadFileBytes(previous), "held by a viewer\r\n");
    EXPECT_LE(current.size(), 1024u * 1024u);
    EXPECT_NE(current.find("line 03599 "), std::string::npos);
}

// Run in a child process by the next test: traces and ends without flushing.
TEST(LogFileChild, EndsWithoutFlushing) {
    const char* folder = std::getenv(kChildFolderVariable);
    if (!folder) GTEST_SKIP() << "only as the child of ProcessEndWritesWhatWasCollected";
    OpenLogFile(Folder(folder));
    DebugTrace("last words\n");
    ExitProcess(0);
}

TEST_F(LogFileTest, ProcessEndWritesWhatWasCollected) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=LogFileChild.EndsWithoutFlushing";
    SetEnvironmentVariableA(kChildFolderVariable, dir.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    const BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA(kChildFolderVariable, nullptr);
    ASSERT_TRUE(started);
    if (WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_NE(ReadFileBytes(log).find("last words\r\n"), std::string::npos);
}

}  // namespace
