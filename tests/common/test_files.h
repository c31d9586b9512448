// File helpers every test program shares. Paths are UTF-8 and may use either slash; files are read and
// written whole, through the wide calls, so names outside the code page and zero bytes survive.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

namespace testenv {

// Windows opens a drive path of MAX_PATH or more only in its extended form ("\\?\C:\..."), and makes
// folders only below 248: long ones get that form, so helpers reach every path a test builds.
inline std::wstring Wide(const std::string& utf8) {
    std::string path = utf8;
    for (char& c : path)
        if (c == '/') c = '\\';
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &out[0], n);
    out.resize(out.size() - 1);
    if (out.size() >= 248 && out.size() > 2 && out[1] == L':' && out[2] == L'\\') out.insert(0, L"\\\\?\\");
    return out;
}

inline bool PathExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Creates the folder and every missing folder above it; true when it exists afterwards.
inline bool MakeFolders(const std::string& folder) {
    const std::wstring path = Wide(folder);
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes the bytes as the whole file, creating its folders.
inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    const size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos) MakeFolders(path.substr(0, slash));
    const std::wstring wide = Wide(path);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// The whole file, or empty when it cannot be opened (PathExists tells an empty file from none).
inline std::string ReadFileBytes(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    std::string chunk(1 << 16, '\0');
    DWORD n = 0;
    while (ReadFile(h, &chunk[0], static_cast<DWORD>(chunk.size()), &n, nullptr) && n > 0) out.append(chunk, 0, n);
    CloseHandle(h);
    return out;
}

// Removes a file or a folder with everything in it, read-only files included.
inline void RemoveTree(std::wstring path) {
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') path.insert(0, L"\\\\?\\");  // deep trees too
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}
inline void RemoveTree(const std::string& path) { RemoveTree(Wide(path)); }

}  // namespace testenv
