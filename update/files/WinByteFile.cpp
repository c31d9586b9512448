/*
 * Reads and writes a Windows file at offsets given with each call, splitting every request into
 * chunks of at most 16 MiB. A path that fails conversion or opening leaves the handle invalid:
 * every call then fails, and Close returns true.
 */
#include "WinByteFile.h"

#include <algorithm>

#include "Utf8Path.h"

namespace {

// Keeps each request within a DWORD count. For example, 40 MiB is sent as 16, 16 and 8 MiB.
const DWORD kMaxIo = 1 << 24;

// Splits a 64-bit offset into the two 32-bit halves that ReadFile and WriteFile take. For example,
// 0x100000010 gives OffsetHigh 1 and Offset 0x10.
OVERLAPPED At(uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

}  // namespace

WinByteFile::WinByteFile(const std::string& utf8Path, Mode mode) {
    std::wstring wide;
    if (!Utf8ToWidePath(utf8Path, wide) || wide.empty()) return;
    // ReadExisting shares reading and writing with others. CreateNew shares nothing and truncates
    // or creates the file.
    if (mode == ReadExisting)
        handle_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    else
        handle_ = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
}

WinByteFile::~WinByteFile() { Close(); }

bool WinByteFile::Close() {
    if (!IsOpen()) return true;
    // Flushes before closing, so false also covers writes that never reached the disk. The handle
    // is marked closed either way.
    bool ok = FlushFileBuffers(handle_) != 0;
    ok = CloseHandle(handle_) != 0 && ok;
    handle_ = INVALID_HANDLE_VALUE;
    return ok;
}

int64_t WinByteFile::Size() const {
    LARGE_INTEGER size;
    if (!IsOpen() || !GetFileSizeEx(handle_, &size)) return -1;
    return size.QuadPart;
}

bool WinByteFile::ReadAt(uint64_t offset, void* data, size_t size) {
    char* to = static_cast<char*>(data);
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, kMaxIo));
        // A zero-byte read means the file ended before size bytes arrived, which counts as failure
        // and ends the loop.
        if (!IsOpen() || !ReadFile(handle_, to, want, &got, &at) || got == 0) return false;
        to += got;
        offset += got;
        size -= got;
    }
    return true;
}

bool WinByteFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    const char* from = static_cast<const char*>(data);
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, kMaxIo));
        // Zero bytes written counts as failure, so the loop cannot spin without progress.
        if (!IsOpen() || !WriteFile(handle_, from, want, &put, &at) || put == 0) return false;
        from += put;
        offset += put;
        size -= put;
    }
    return true;
}
