// Helpers of the updater's tests: the files the loopback server serves, its request log, the
// installation folder the updater is pointed at.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>
#include <vector>
#include "FileUtils.h"
#include "HttpDownload.h"
#include "Utf8Path.h"
#include "test_env.h"

namespace apptest {

inline std::string Slashes(std::string path, char to) {
    for (char& c : path)
        if (c == '/' || c == '\\') c = to;
    return path;
}

inline bool MakeFolders(const std::string& folder) {
    std::string path = Slashes(folder, '\\');
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        std::wstring wide;
        Utf8ToWidePath(path.substr(0, at), wide);
        CreateDirectoryW(wide.c_str(), nullptr);
    }
    std::wstring wide;
    Utf8ToWidePath(path, wide);
    CreateDirectoryW(wide.c_str(), nullptr);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes bytes to a UTF-8 path, creating its folders.
inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::string full = Slashes(path, '\\');
    MakeFolders(full.substr(0, full.rfind('\\')));
    std::wstring wide;
    if (!Utf8ToWidePath(full, wide)) return false;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// The whole file (ReadFileText stops at a zero byte; game files may hold them).
inline std::string ReadFileBytes(const std::string& path) {
    std::wstring wide;
    if (!Utf8ToWidePath(Slashes(path, '\\'), wide)) return std::string();
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    CloseHandle(h);
    return out;
}

inline bool PathExists(const std::string& path) {
    std::wstring wide;
    return Utf8ToWidePath(Slashes(path, '\\'), wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file below the served folder, as the server's URL path names it ("/m1/a.txt").
inline std::string ServedPath(const std::string& urlPath) { return testenv::ServedDir() + Slashes(urlPath, '\\'); }

inline bool Serve(const std::string& urlPath, const std::string& bytes) {
    return WriteFileBytes(ServedPath(urlPath), bytes);
}

// Everything under the served folder goes, so each test starts from an empty server.
inline void ClearServed() {
    std::wstring wide;
    Utf8ToWidePath(testenv::ServedDir(), wide);
    std::wstring from = wide + L"\\*";
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}

// A GET to the server's control paths (/__reset, /__fault?..., /__log); the body, or empty on failure.
inline std::string ServerGet(const std::string& pathAndQuery) {
    static int counter = 0;
    const std::string file = testenv::MakeTempDir("get") + "\\answer" + std::to_string(++counter);
    // HttpDownload appends "?seconds"; a control query gets it as one more harmless parameter.
    std::string rel = pathAndQuery.substr(1);
    if (rel.find('?') != std::string::npos) rel += "&x=";
    if (HttpDownload(testenv::ServerUrl(), rel, file, nullptr, nullptr) != 0) return std::string();
    return ReadFileBytes(file);
}

// Request lines ("/path?query") received since the last reset of our count.
inline std::vector<std::string> RequestPaths() {
    std::vector<std::string> paths;
    const std::string log = ServerGet("/__log");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        size_t slash = line.find(" /");
        if (slash == std::string::npos) continue;
        std::string path = line.substr(slash + 1);
        if (path.compare(0, 3, "/__") == 0) continue;
        paths.push_back(path);
    }
    return paths;
}

// How many requests asked for a path (the query is ignored).
inline int CountRequests(const std::vector<std::string>& paths, const std::string& path) {
    int n = 0;
    for (const std::string& p : paths)
        if (p.compare(0, path.size(), path) == 0 && (p.size() == path.size() || p[path.size()] == '?')) ++n;
    return n;
}

struct ServedFile {
    std::string path;  // relative to the installation folder, as the manifest names it
    std::string bytes;
};

inline std::string JsonEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// A manifest that lists the files with their true sizes and digests (the served copies are digested).
inline std::string ManifestFor(const std::string& mirrorPath, const std::vector<ServedFile>& files) {
    std::string json = "{\"assets\":{";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string served = ServedPath(mirrorPath + Slashes(files[i].path, '/'));
        json += (i ? "," : "") + std::string("\"") + JsonEscape(files[i].path) + "\":{\"len\":" +
                std::to_string(files[i].bytes.size()) + ",\"md5\":\"" + Md5OfFile(served) + "\"}";
    }
    return json + "}}";
}

// Serves the files below mirrorPath and the manifest describing them; returns the manifest.
inline std::string ServeMirror(const std::string& mirrorPath, const std::vector<ServedFile>& files) {
    for (const ServedFile& f : files) Serve(mirrorPath + Slashes(f.path, '/'), f.bytes);
    const std::string manifest = ManifestFor(mirrorPath, files);
    Serve(mirrorPath + "gameFiles.txt", manifest);
    return manifest;
}

}  // namespace apptest
