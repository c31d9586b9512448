/*
 * Each function turns the UTF-8 path into a wide path with Utf8ToWidePath and calls the matching
 * wide system call, failing (false, 0, null, or doing nothing) when the conversion fails or gives
 * an empty path. The two renames share MoveWithFlags and differ only in whether an existing target
 * may be replaced.
 */
#include "LocalFiles.h"

#include <windows.h>
#include "FileUtils.h"
#include "Utf8Path.h"

namespace {

// Longer is no path the file calls take, even in the extended-length form.
const size_t kFolderPathRoom = 4096;

}  // namespace

void RemoveFile(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return;
    // A read-only file cannot be deleted, so its attributes are reset first; neither result is
    // checked, so a missing or locked file is passed over silently.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
}

bool MakeDirectory(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    return CreateDirectoryW(wide.c_str(), nullptr) != FALSE;
}

bool CreateParentDirectories(const std::string& path) {
    const std::string full = ReplaceAll(path, "/", "\\");
    if (full.size() >= kFolderPathRoom) return false;
    // Byte-wise on purpose: the path is UTF-8, which the ANSI path functions would read as GBK and
    // could take a trail byte for a separator.
    const size_t cut = full.rfind('\\');
    // A path with no separator has no parent folder to create.
    if (cut == std::string::npos) return true;
    const std::string folder = full.substr(0, cut);
    // The walk starts at the first separator, so the leading name (a drive such as "C:") is never
    // created.
    size_t at = folder.find('\\');
    if (at == std::string::npos) return true;
    // For "C:\a\b\f.txt" the folder is "C:\a\b": at=2 makes "C:\a", then next=npos makes "C:\a\b".
    // A doubled separator (next == at+1) is skipped, since its prefix would end in a separator.
    // MakeDirectory's result is ignored, so a folder that already stands there does not stop the
    // walk.
    while (at != std::string::npos) {
        size_t next = folder.find('\\', at + 1);
        const std::string current = folder.substr(0, next);
        if (next != at + 1) MakeDirectory(current);
        at = next;
    }
    return true;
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
    // The two 32-bit halves of the FILETIME are joined into one count of 100 ns steps.
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

namespace {

bool MoveWithFlags(const std::string& from, const std::string& to, DWORD flags) {
    std::wstring wideFrom, wideTo;
    if (!Utf8ToWidePath(from, wideFrom) || !Utf8ToWidePath(to, wideTo) || wideFrom.empty() || wideTo.empty())
        return false;
    return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), flags) != FALSE;
}

}  // namespace

bool MoveDurably(const std::string& from, const std::string& to) {
    return MoveWithFlags(from, to, MOVEFILE_WRITE_THROUGH);
}

bool ReplaceDurably(const std::string& from, const std::string& to) {
    return MoveWithFlags(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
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
