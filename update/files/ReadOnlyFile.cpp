/*
 * Opens a file for sequential reading after turning its UTF-8 path into a wide path,
 * extended-length when long. A failed conversion or open leaves the handle invalid, so Size gives
 * -1 and Read gives false.
 */
#include "ReadOnlyFile.h"

#include "Utf8Path.h"

ReadOnlyFile::ReadOnlyFile(const std::string& utf8Path, DWORD share) {
    std::wstring wide;
    if (!Utf8ToWidePath(utf8Path, wide) || wide.empty()) return;
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (IsOpen()) CloseHandle(handle_);
}

int64_t ReadOnlyFile::Size() const {
    LARGE_INTEGER li;
    if (!IsOpen() || !GetFileSizeEx(handle_, &li)) return -1;
    return li.QuadPart;
}

bool ReadOnlyFile::Read(void* buffer, DWORD count, DWORD& got) {
    got = 0;
    return IsOpen() && ReadFile(handle_, buffer, count, &got, nullptr);
}
