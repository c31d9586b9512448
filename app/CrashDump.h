// The last-chance exception handler: a minidump in the current folder, then the process ends.
#pragma once
#include <windows.h>
#include <string>

// "Dump-YYYY-MM-DD-hh-mm-ss-PID.dmp" for the given local time and process id.
std::string CrashDumpName(const SYSTEMTIME& localTime, DWORD processId);

// Registered with SetUnhandledExceptionFilter. Returns 0 (continue the search) only when the dump file
// cannot be created; otherwise the process ends with exit code 0.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pointers);
