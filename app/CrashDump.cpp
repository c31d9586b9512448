/*
 * Writes a minidump of the crashing process into a folder fixed once at start, never opening an
 * existing file. InstallCrashHandler stores the folder in wide form and registers WriteCrashDump.
 * On a crash, that handler names the file from the local time and process id, gets it from
 * CreateCrashDumpFile, writes the dump and ends the process.
 */
#include "CrashDump.h"

#include <dbghelp.h>
#include <cstdio>
#include "Utf8Path.h"

namespace {

// Set before the handler is registered and never changed afterwards.
std::wstring g_dumpFolder;

const int kSuffixedTries = 8;

HANDLE CreateNew(const std::wstring& path) {
    // CREATE_NEW fails with ERROR_FILE_EXISTS instead of opening what is already there, and share
    // mode 0 keeps other handles out while the dump is written.
    return CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Widens byte by byte, which holds only for ASCII; the names passed here are built from digits and
// fixed letters.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

std::string CrashDumpName(const SYSTEMTIME& t, DWORD processId) {
    char name[128];
    snprintf(name, sizeof name, "Dump-%04d-%02d-%02d-%02d-%02d-%02d-%d.dmp", t.wYear, t.wMonth, t.wDay, t.wHour,
             t.wMinute, t.wSecond, static_cast<int>(processId));
    return name;
}

HANDLE CreateCrashDumpFile(const std::wstring& folder, const SYSTEMTIME& localTime, DWORD processId,
                           std::wstring* path) {
    if (folder.empty()) return INVALID_HANDLE_VALUE;
    const std::string name = CrashDumpName(localTime, processId);
    std::wstring candidate = folder + Widen(name);
    HANDLE file = CreateNew(candidate);
    const std::string stem = name.substr(0, name.size() - 4);  // without ".dmp"
    // Retries only while the failure is a name already taken, at most kSuffixedTries times; any
    // other error ends the search with INVALID_HANDLE_VALUE.
    for (int i = 0; file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && i < kSuffixedTries; ++i) {
        // The counter's low bits cannot be foreseen by whoever took the plain name.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        char suffix[16];
        snprintf(suffix, sizeof suffix, "-%08lx", static_cast<unsigned long>(now.LowPart ^ (i * 0x9e3779b9u)));
        candidate = folder + Widen(stem + suffix + ".dmp");
        file = CreateNew(candidate);
    }
    if (file != INVALID_HANDLE_VALUE && path) *path = candidate;
    return file;
}

void InstallCrashHandler(const std::string& folder) {
    std::wstring wide;
    // When the folder is empty or does not convert, g_dumpFolder stays empty and the registered
    // handler creates no file and continues the search.
    if (!folder.empty() && Utf8ToWidePath(folder, wide)) g_dumpFolder = wide;
    SetUnhandledExceptionFilter(WriteCrashDump);
}

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* pointers) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    HANDLE file = CreateCrashDumpFile(g_dumpFolder, now, GetCurrentProcessId());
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
