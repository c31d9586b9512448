/*
 * Reads a file's size, write time, volume serial and file index through one handle opened for
 * attributes only. Also converts FILETIME values to Unix seconds and reads the current FILETIME.
 */
#include "FileStamp.h"

#include <windows.h>
#include "Utf8Path.h"

bool ReadFileStamp(const std::string& path, FileStamp& stamp, bool* missing) {
    // Cleared first, so missing is true only when the open fails with a not-found error. A folder
    // or unreadable attributes report false with missing false.
    if (missing) *missing = false;
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    // No access asked for, only attributes: works on files others hold open without sharing.
    HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (missing) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    if (!ok) return false;
    stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.writeTime = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                      info.ftLastWriteTime.dwLowDateTime;
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

int64_t UnixSeconds(uint64_t writeTime) {
    // The constant is the number of 100 ns ticks from 1601 to 1970. Rounding toward minus infinity
    // below zero: -1 tick gives -1 second, and so do -10000000 ticks.
    const int64_t ticks = static_cast<int64_t>(writeTime) - 116444736000000000LL;
    // Whole seconds rounded down, before 1970 too, as the runtime's stat reports them.
    return ticks >= 0 ? ticks / 10000000 : -((-ticks + 9999999) / 10000000);
}

uint64_t FileTimeNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
