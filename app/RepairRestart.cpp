/*
 * Restarts the updater for repair and lets the new process wait out the old one.
 * StartAgainForRepair sets its own process id in an environment variable only around StartProgram,
 * so the started process can read it and this one does not keep it. WaitForTheUpdaterBefore reads
 * that id, clears it and waits on it.
 */
#include "RepairRestart.h"

#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DebugTrace.h"
#include "DecimalCount.h"
#include "ProgramLaunch.h"
#include "RepairCheck.h"
#include "Utf8Path.h"

bool StartAgainForRepair() {
    wchar_t self[MAX_PATH + 1] = L"";
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
    // Zero is failure, and a result above MAX_PATH means the path was cut off, so a truncated path
    // is never started.
    if (n == 0 || n > MAX_PATH) return false;
    std::wstring commandLine = GetCommandLineW();
    if (!RepairRequestedHere()) {
        commandLine += L' ';
        for (const char* c = kRepairSwitch; *c; ++c) commandLine += static_cast<wchar_t>(*c);
    }
    char pid[16];
    snprintf(pid, sizeof pid, "%lu", GetCurrentProcessId());
    SetEnvironmentVariableA(kRestartedFromVariable, pid);
    const bool started = StartProgram(WideToUtf8(self), commandLine, std::string());
    SetEnvironmentVariableA(kRestartedFromVariable, nullptr);
    return started;
}

void WaitForTheUpdaterBefore() {
    char text[16] = "";
    const DWORD n = GetEnvironmentVariableA(kRestartedFromVariable, text, sizeof text);
    // Not handed on to the game or the installer.
    SetEnvironmentVariableA(kRestartedFromVariable, nullptr);
    int64_t pid = 0;
    // Text that is not a plain count, a zero, or a number too large for a DWORD process id returns
    // without waiting.
    if (n == 0 || n >= sizeof text || !ParseCount(std::string(text, n), pid) || pid == 0 || pid > 0xFFFFFFFFLL) return;
    HANDLE previous = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!previous) return;  // ended already
    DebugTrace("CMainDlg waiting for the updater that started this one (%lu) to end\n", static_cast<unsigned long>(pid));
    WaitForSingleObject(previous, kRestartWaitMs);
    CloseHandle(previous);
}
