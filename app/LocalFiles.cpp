/*
 * Wrappers that convert a UTF-8 path to wide form before the wide call. A path that fails
 * conversion, or converts to nothing, gives no action, false or null.
 */
#include "LocalFiles.h"

#include <windows.h>
#include "Utf8Path.h"

void RemoveFile(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return;
    // Clearing read-only first lets DeleteFileW remove such files; both results are ignored.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
}

bool MakeDirectory(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    // Creates one level only, and gives false for a folder that already exists.
    return CreateDirectoryW(wide.c_str(), nullptr) != FALSE;
}

bool FolderExists(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FILE* OpenFile(const std::string& path, const wchar_t* mode) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return nullptr;
    return _wfopen(wide.c_str(), mode);
}
