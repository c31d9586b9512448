#include "LogFile.h"

#include <windows.h>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace {

// Large enough that the 100,000-line comparison of a big manifest costs a few writes, small enough
// that a crash before the next flush loses little.
const size_t kBlockBytes = 64 * 1024;
// Before the log is open, at most this much waits for it (a run that never opens one stays small).
const size_t kPendingLimit = 256 * 1024;
// A block older than this is written with the next line even when it is not full.
const DWORD kFlushAfterMs = 1000;

struct LogState {
    std::mutex mutex;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path, previousPath;
    int64_t size = 0;
    std::string block;
    DWORD blockSince = 0;
    // The stamp's text up to its milliseconds, for the second it was made in (UTC FILETIME seconds).
    uint64_t stampSecond = UINT64_MAX;
    char stamp[32] = {};
    size_t stampLength = 0;
};

LogState& State() {
    static LogState* state = new LogState;  // never destroyed: lines may come while the process ends
    return *state;
}

HANDLE OpenForAppend(const std::wstring& path, int64_t& size) {
    // Others may read it while we write (a support tool), and a second updater may append or rotate.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER length = {};
    size = file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &length) ? length.QuadPart : 0;
    return file;
}

// Empties the file (or makes it anew); false when it cannot.
bool StartOver(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void RotateIfFull(LogState& s, size_t adding) {
    if (s.size == 0 || s.size + static_cast<int64_t>(adding) <= kLogRotateBytes) return;
    CloseHandle(s.file);
    s.file = INVALID_HANDLE_VALUE;
    // The previous file cannot always be replaced (a viewer may hold it open without delete sharing).
    // The two files must stay within 2 MiB all the same: this one then starts over, and when even that
    // fails the log stops rather than grow.
    if (!MoveFileExW(s.path.c_str(), s.previousPath.c_str(), MOVEFILE_REPLACE_EXISTING) && !StartOver(s.path)) {
        s.size = 0;
        return;
    }
    s.file = OpenForAppend(s.path, s.size);
}

void WriteBlock(LogState& s) {
    if (s.file == INVALID_HANDLE_VALUE || s.block.empty()) return;
    RotateIfFull(s, s.block.size());
    if (s.file == INVALID_HANDLE_VALUE) return;
    const DWORD count = static_cast<DWORD>(s.block.size());
    DWORD written = 0;
    const BOOL ok = WriteFile(s.file, s.block.data(), count, &written, nullptr);
    s.size += static_cast<int64_t>(written);
    // A full disk takes part of a block or none of it. The rest waits for room (a run that ran out of
    // it gives its staging room back before it ends), so the log can still say why; as much as may
    // wait before the log is open, no more.
    if (ok && written == count) {
        s.block.clear();
    } else {
        s.block.erase(0, written);
        if (s.block.size() > kPendingLimit) s.block.clear();
    }
}

// The process end writes what is collected, whichever thread ends it and however (ExitProcess, the
// C runtime's exit, the crash handler). Windows tells the program's own TLS callback; Wine tells
// only the fiber-local storage callbacks of the thread that ends the process, so every thread that
// traces registers one (it also runs when such a thread ends, which just writes early).
void WriteAtEnd(bool otherThreadsGone) {
    LogState& s = State();
    if (s.mutex.try_lock()) {
        WriteBlock(s);
        s.mutex.unlock();
    } else if (otherThreadsGone) {
        WriteBlock(s);  // its holder ended with the process: what is collected beats nothing
    }
}

void NTAPI WriteAtProcessEnd(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_DETACH) WriteAtEnd(true);
}

void WINAPI WriteAtThreadEnd(PVOID) { WriteAtEnd(false); }

void WriteWhenThisThreadEnds() {
    static const DWORD slot = FlsAlloc(WriteAtThreadEnd);
    if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, reinterpret_cast<PVOID>(1));
}

}  // namespace

extern "C" {
__attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK korvane_log_at_process_end = WriteAtProcessEnd;
}

bool OpenLogFile(const std::wstring& folder) {
    WriteWhenThisThreadEnds();
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file != INVALID_HANDLE_VALUE) return true;
    s.path = folder + std::wstring(kLogFileName, kLogFileName + sizeof kLogFileName - 1);
    s.previousPath = folder + std::wstring(kPreviousLogFileName, kPreviousLogFileName + sizeof kPreviousLogFileName - 1);
    s.file = OpenForAppend(s.path, s.size);
    if (s.file == INVALID_HANDLE_VALUE) return false;
    WriteBlock(s);
    return true;
}

namespace {

// "YYYY-MM-DD hh:mm:ss.mmm PID ", local time. Formatting the date and time costs more than the rest of
// a line, so it is done once a second; the milliseconds are the same in UTC and local time.
void AppendStamp(LogState& s) {
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    const uint64_t ticks = (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
    if (ticks / 10000000 != s.stampSecond) {
        FILETIME localTime;
        SYSTEMTIME t = {};
        if (FileTimeToLocalFileTime(&utc, &localTime)) FileTimeToSystemTime(&localTime, &t);
        const int n = snprintf(s.stamp, sizeof s.stamp, "%04u-%02u-%02u %02u:%02u:%02u.", t.wYear, t.wMonth, t.wDay,
                               t.wHour, t.wMinute, t.wSecond);
        s.stampLength = n > 0 ? static_cast<size_t>(n) : 0;
        s.stampSecond = ticks / 10000000;
    }
    const unsigned ms = static_cast<unsigned>(ticks / 10000 % 1000);
    char rest[24] = {static_cast<char>('0' + ms / 100), static_cast<char>('0' + ms / 10 % 10),
                     static_cast<char>('0' + ms % 10), ' '};
    char* end = std::to_chars(rest + 4, rest + sizeof rest - 1, static_cast<unsigned long>(GetCurrentProcessId())).ptr;
    *end++ = ' ';
    s.block.append(s.stamp, s.stampLength).append(rest, static_cast<size_t>(end - rest));
}

}  // namespace

void AppendLogLine(const char* line) {
    // One line each: the trailing line ends the traces carry (some two) become one Windows line end.
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;

    WriteWhenThisThreadEnds();
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const DWORD tick = GetTickCount();
    const bool open = s.file != INVALID_HANDLE_VALUE;
    if (!open && s.block.size() + length > kPendingLimit) return;
    if (s.block.empty()) s.blockSince = tick;
    AppendStamp(s);
    s.block.append(line, length).append("\r\n");
    if (open && (s.block.size() >= kBlockBytes || tick - s.blockSince >= kFlushAfterMs)) WriteBlock(s);
}

void FlushLogFile() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    WriteBlock(s);
}

void CloseLogFile() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    WriteBlock(s);
    if (s.file != INVALID_HANDLE_VALUE) CloseHandle(s.file);
    s.file = INVALID_HANDLE_VALUE;
}
