// The repair button's restart: the new updater waits for the one that started it to end before it
// touches anything, so two updaters never work on the files at once. Wine starts programs slowly
// enough to hide an overlap, so the wait itself is tested here.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>

#include "RepairRestart.h"

namespace {

// A process of our own, created suspended so it lives until it is ended.
PROCESS_INFORMATION StartSleeper() {
    wchar_t self[MAX_PATH + 1] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                   &process);
    return process;
}

TEST(RepairRestart, TheNewUpdaterWaitsUntilTheOldOneHasEnded) {
    PROCESS_INFORMATION old = StartSleeper();
    ASSERT_NE(nullptr, old.hProcess);
    SetEnvironmentVariableA(kRestartedFromVariable, std::to_string(old.dwProcessId).c_str());
    // The old one ends a little later, from another thread.
    std::thread ender([&] {
        Sleep(300);
        TerminateProcess(old.hProcess, 0);
    });
    WaitForTheUpdaterBefore();
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(old.hProcess, 0));
    ender.join();
    // Not handed on to the game.
    EXPECT_EQ(0u, GetEnvironmentVariableA(kRestartedFromVariable, nullptr, 0));
    CloseHandle(old.hThread);
    CloseHandle(old.hProcess);
}

TEST(RepairRestart, WithoutAnUpdaterBeforeOrWithANonsenseIdItGoesOnAtOnce) {
    PROCESS_INFORMATION alive = StartSleeper();
    ASSERT_NE(nullptr, alive.hProcess);
    for (const char* value : {static_cast<const char*>(nullptr), "", "abc", "-1", "99999999999999999999", "0"}) {
        SetEnvironmentVariableA(kRestartedFromVariable, value);
        WaitForTheUpdaterBefore();
        EXPECT_EQ(0u, GetEnvironmentVariableA(kRestartedFromVariable, nullptr, 0)) << (value ? value : "unset");
    }
    // None of them waited for the process that is still there.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(alive.hProcess, 0));
    TerminateProcess(alive.hProcess, 0);
    CloseHandle(alive.hThread);
    CloseHandle(alive.hProcess);
}

}  // namespace
