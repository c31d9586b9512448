#include "CrashDump.h"

#include <dbghelp.h>
#include <cstdio>

std::string CrashDumpName(const SYSTEMTIME& t, DWORD processId) {
    char name[128];
    snprintf(name, sizeof name, "Dump-%04d-%02d-%02d-%02d-%02d-%02d-%d.dmp", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, static_cast<int>(processId));
    return name;
}

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pointers) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string name = CrashDumpName(now, GetCurrentProcessId());
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return EXCEPTION_CONTINUE_SEARCH;
    MINIDUMP_EXCEPTION_INFORMATION info;
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = pointers;
    info.ClientPointers = FALSE;
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, pointers ? &info : nullptr,
                      nullptr, nullptr);
    CloseHandle(file);
    ExitProcess(0);
}
