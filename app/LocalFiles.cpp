#include "LocalFiles.h"

#include <windows.h>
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

bool ReplaceFileWith(const std::string& staging, const std::string& target) {
    std::wstring from, to;
    if (!Utf8ToWidePath(staging, from) || !Utf8ToWidePath(target, to) || from.empty() || to.empty()) return false;
    SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

FILE* OpenFile(const std::string& path, const wchar_t* mode) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return nullptr;
    return _wfopen(wide.c_str(), mode);
}
