// The command lines the updater starts the installer and the game with, and the hold on a checked
// program from its checks until it runs.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "ProgramLaunch.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

TEST(ProgramLaunch, ProgramPathsAreQuoted) {
    const std::string dir = u8"C:\\Program Files\\QELO\\";
    EXPECT_EQ(L"\"C:\\Program Files\\QELO\\vostInstall.exe\" /SILENT /DIR=\"C:\\Program Files\\QELO\\\"",
              BuildInstallerCommandLine(dir));
    EXPECT_EQ(L"\"C:\\Program Files\\QELO\\Game.exe\" {k:1}", BuildGameCommandLine(dir, "{k:1}"));
    EXPECT_EQ(L"\"C:\\Program Files\\QELO\\Game.exe\" ", BuildGameCommandLine(dir, ""));
    // The installer's line has a 1024-byte buffer: a longer one is not built at all.
    EXPECT_TRUE(BuildInstallerCommandLine("C:\\" + std::string(500, 'd') + "\\").empty());
}

// Between the checks and the start nobody may write over the program or put another in its place.
TEST(ProgramLaunch, CheckedProgramIsHeldUntilItRuns) {
    testenv::TempDir dir("launch");
    const std::string program = dir.Sub("checked.exe");
    ASSERT_TRUE(CopyFileA(KORVANE_GAME_STANDIN, program.c_str(), FALSE));
    const std::string other = dir.Sub("other.exe");
    ASSERT_TRUE(testenv::WriteFileBytes(other, "MZ not the checked one"));
    const std::wstring line = L"\"" + testenv::Wide(program) + L"\" held";

    DWORD writeError = 0, swapError = 0;
    bool readable = false;
    const LaunchResult started = StartCheckedProgram(program, line, dir.Path(), [&] {
        HANDLE writer = CreateFileA(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        writeError = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        swapError = MoveFileExA(other.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
        HANDLE reader = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        readable = reader != INVALID_HANDLE_VALUE;  // the checks themselves read it
        if (readable) CloseHandle(reader);
        return true;
    });
    EXPECT_EQ(LaunchResult::Started, started);
    EXPECT_NE(0u, writeError);
    EXPECT_NE(0u, swapError);
    EXPECT_TRUE(readable);
    // The program that ran is the one checked; wait (bounded) for its trace so nothing is left behind.
    const std::string trace = program + ".run.txt";
    for (int i = 0; i < 400 && testenv::ReadFileBytes(trace).find("held") == std::string::npos; ++i) Sleep(50);
    EXPECT_NE(std::string::npos, testenv::ReadFileBytes(trace).find("held"));

    // Refused, and released for the caller to delete; a file someone writes to is refused unchecked.
    bool checked = false;
    EXPECT_EQ(LaunchResult::Refused, StartCheckedProgram(other, line, dir.Path(), [] { return false; }));
    EXPECT_TRUE(DeleteFileA(other.c_str()));
    HANDLE writing = CreateFileA(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writing);
    EXPECT_EQ(LaunchResult::Refused, StartCheckedProgram(program, line, dir.Path(), [&] { return checked = true; }));
    EXPECT_FALSE(checked);
    CloseHandle(writing);
    // The started copy may still be ending: its file goes once it has (bounded), so nothing is left.
    for (int i = 0; i < 200 && !DeleteFileA(program.c_str()); ++i) Sleep(50);
    EXPECT_FALSE(testenv::PathExists(program));
}

}  // namespace
