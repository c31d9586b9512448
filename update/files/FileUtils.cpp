/*
 * Windows file helpers over UTF-8 paths, each converted to UTF-16 before the system call. They
 * locate the program and installation folders, test, measure and read files within a size limit,
 * and list a folder tree without entering linked folders. They also store a key in an INI file in
 * the installation folder.
 */
#include "FileUtils.h"

#include <windows.h>
#include <shlobj.h>
#include <sys/stat.h>


#include "OwnedHandle.h"
#include "ReadOnlyFile.h"
#include "Utf8Path.h"

static std::string WithTrailingBackslash(std::string dir) {
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

std::string GetModuleDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();  // a cut name would point elsewhere
    std::string full = WideToUtf8(std::wstring(path, n));
    size_t slash = full.rfind('\\');
    return slash == std::string::npos ? full : full.substr(0, slash);
}

std::string GetInstallDir() {
    wchar_t buffer[kWidePathChars];
    DWORD n = GetEnvironmentVariableW(L"KORVANE_INSTALL_DIR", buffer, kWidePathChars);
    // Only a value that fit the buffer counts. A longer one makes the call return a length of at
    // least kWidePathChars, and the system folder is used instead.
    if (n > 0 && n < kWidePathChars) return WithTrailingBackslash(WideToUtf8(std::wstring(buffer, n)));

    wchar_t folder[MAX_PATH];
    // The 32-bit Program Files folder comes first, then the native one, and CSIDL_FLAG_CREATE
    // makes the folder exist. If neither is found, the result is an empty string.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86 | CSIDL_FLAG_CREATE, nullptr, 0, folder)) &&
        FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES | CSIDL_FLAG_CREATE, nullptr, 0, folder)))
        return std::string();
    return WideToUtf8(folder) + "\\QELO\\";
}

bool IsAbsolutePath(const std::string& path) {
    // Only a drive letter, a colon and something after it count, so C:\x is absolute but C: alone
    // and a path beginning with two backslashes are not.
    if (path.size() <= 2) return false;
    unsigned char c = static_cast<unsigned char>(path[0]);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter && path[1] == ':';
}

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::wstring wide;
    if (!Utf8ToWidePath(IsAbsolutePath(path) ? path : GetModuleDir() + path, wide)) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    // Empty for a missing file, one over kMaxTextFileSize or a failed read, just as for an empty
    // file.
    return ReadBoundedFile(path, kMaxTextFileSize, bytes) ? bytes : std::string();
}

std::string ReadFileText(const std::string& path) {
    const std::string whole = ReadWholeFile(path);
    return whole.substr(0, whole.find('\0'));
}

bool ReadBoundedFile(const std::string& path, int64_t limit, std::string& bytes) {
    bytes.clear();
    ReadOnlyFile file(path);
    const int64_t size = file.Size();
    if (size < 0 || size > limit) return false;
    try {
        // resize can throw for a size near the limit, and that becomes false rather than an
        // exception.
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t done = 0;
    DWORD got = 0;
    while (done < bytes.size()) {
        // A read of 0 bytes before the measured size is reached means the file shrank meanwhile,
        // which also fails.
        if (!file.Read(&bytes[done], static_cast<DWORD>(bytes.size() - done), got) || got == 0) return false;
        done += got;
    }
    // A file that grew meanwhile is not the one that was measured.
    char extra = 0;
    return file.Read(&extra, 1, got) && got == 0;
}

int64_t FileSize64(const std::string& path) {
    // Gives 0 for a missing file or a folder, so an empty file and no file look alike here.
    if (!FileExists(path)) return 0;
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Utf8ToWidePath(path, wide) || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int64_t FileModifiedTime(const std::string& path) {
    if (!FileExists(path)) return 0;
    std::wstring wide;
    struct _stat64 info;
    if (!Utf8ToWidePath(path, wide) || _wstat64(wide.c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.st_mtime);
}

static bool MatchesFilter(const std::string& name, const std::string& filter) {
    if (filter.empty()) return true;
    size_t dot = name.rfind('.');
    // Compares the text after the last dot, and case matters: filter dll matches a.dll but not
    // a.DLL. A name without a dot is compared whole.
    return (dot == std::string::npos ? name : name.substr(dot + 1)) == filter;
}

unsigned long ListFiles(const std::string& folder, const std::string& filter, bool recursive,
                        std::vector<std::string>& out, std::vector<std::string>* linked) {
    std::wstring pattern;
    if (!Utf8ToWidePath(folder + "\\*.*", pattern)) return 0;
    WIN32_FIND_DATAW entry;
    const OwnedSearch owned(FindFirstFileW(pattern.c_str(), &entry));
    const HANDLE search = owned.get();
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        // Every name starting with a dot is skipped, which covers . and .. as well.
        if (entry.cFileName[0] == L'.') continue;
        std::string name = WideToUtf8(entry.cFileName);
        std::string full = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Linked folders are reported in linked and never entered, so the walk cannot loop
            // through one.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                if (linked) linked->push_back(full);
                continue;
            }
            if (!recursive) continue;
            unsigned long error = ListFiles(full, filter, recursive, out, linked);
            // The first failure in a subfolder ends the whole walk with its error, and out keeps
            // what was found up to then.
            if (error != 0) return error;
        } else if (MatchesFilter(name, filter)) {
            out.push_back(full);
        }
    } while (FindNextFileW(search, &entry));
    const unsigned long error = GetLastError();
    return error == ERROR_NO_MORE_FILES ? 0 : error;
}

std::vector<std::string> ListFilesRecursive(const std::string& folder, std::vector<std::string>* linked) {
    std::vector<std::string> files;
    // A failure anywhere gives an empty list rather than a partial one, while linked may still
    // hold entries.
    if (ListFiles(folder, std::string(), true, files, linked) != 0) files.clear();
    return files;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string result = text;
    // Searching on after each replacement, not from the start, ends even when to contains from.
    for (size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size()))
        result.replace(at, from.size(), to);
    return result;
}

void WriteUserData(const std::string& key, const std::string& value) {
    std::wstring file, wideKey, wideValue;
    if (!Utf8ToWidePath(GetInstallDir() + "userdata.ini", file) || !Utf8ToWide(key, wideKey) ||
        !Utf8ToWide(value, wideValue))
        return;
    // Written under the qarvel section of userdata.ini. A path or text that cannot be converted
    // writes nothing.
    WritePrivateProfileStringW(L"qarvel", wideKey.c_str(), wideValue.c_str(), file.c_str());
}
