#include "LocalFiles.h"

#include <windows.h>
#include "ScratchNames.h"
#include "Utf8Path.h"

void RemoveFile(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return;
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
}

bool MakeDirectory(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    return CreateDirectoryW(wide.c_str(), nullptr) != FALSE;
}

bool FolderExists(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathPresent(const std::string& path) {
    std::wstring wide;
    return Utf8ToWidePath(path, wide) && !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint64_t LastWriteTime(const std::string& path) {
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Utf8ToWidePath(path, wide) || wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

bool MoveDurably(const std::string& from, const std::string& to) {
    std::wstring wideFrom, wideTo;
    if (!Utf8ToWidePath(from, wideFrom) || !Utf8ToWidePath(to, wideTo) || wideFrom.empty() || wideTo.empty())
        return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FlushToDisk(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    // Flushing needs write access; the bytes flushed are the file's, whichever handle wrote them.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(file) != FALSE;
    CloseHandle(file);
    return flushed;
}

FILE* OpenFile(const std::string& path, const wchar_t* mode) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return nullptr;
    return _wfopen(wide.c_str(), mode);
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    std::wstring target, staging;
    if (!Utf8ToWidePath(path, target) || !Utf8ToWidePath(StagingPath(path), staging) || target.empty()) return false;
    HANDLE h = CreateFileW(staging.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (ok && MoveFileExW(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(staging.c_str());
    return false;
}
