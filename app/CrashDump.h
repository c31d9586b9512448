// The last-chance exception handler: a minidump in the installation folder, then the process ends.
#pragma once
#include <windows.h>
#include <string>

// "Dump-YYYY-MM-DD-hh-mm-ss-PID.dmp" for the given local time and process id.
std::string CrashDumpName(const SYSTEMTIME& localTime, DWORD processId);

// A new dump file in folder (ending in a backslash), never an existing one: the updater runs with
// administrator rights, and a file that another user put there beforehand (a link to a system file,
// say) must not be written through. When the plain name is taken, names with an unpredictable suffix
// are tried. INVALID_HANDLE_VALUE when none could be created; path receives the one that was.
HANDLE CreateCrashDumpFile(const std::wstring& folder, const SYSTEMTIME& localTime, DWORD processId,
                           std::wstring* path = nullptr);

// Registers WriteCrashDump with dumps going to folder (UTF-8, ending in a backslash; the installation
// folder). Not the current folder: it is wherever the updater was started from, perhaps a folder that
// another user controls. An empty folder means no dump.
void InstallCrashHandler(const std::string& folder);

// Registered with SetUnhandledExceptionFilter. Returns 0 (continue the search) only when the dump file
// cannot be created; otherwise the process ends with exit code 0.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pointers);
