// Helpers of the updater's tests: the files the loopback server serves, its request log, the
// installation folder the updater is pointed at.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "FileUtils.h"
#include "HttpDownload.h"
#include "digests.h"
#include "temp_dir.h"
#include "test_env.h"
#include "server_log.h"
#include "test_files.h"

namespace apptest {

inline std::string Slashes(std::string path, char to) {
    for (char& c : path)
        if (c == '/' || c == '\\') c = to;
    return path;
}

using testenv::MakeFolders;
using testenv::PathExists;
using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

// A file below the served folder, as the server's URL path names it ("/m1/a.txt").
inline std::string ServedPath(const std::string& urlPath) { return testenv::ServedDir() + Slashes(urlPath, '\\'); }

inline bool Serve(const std::string& urlPath, const std::string& bytes) {
    return WriteFileBytes(ServedPath(urlPath), bytes);
}

// Everything under the served folder goes, so each test starts from an empty server.
inline void ClearServed() {
    testenv::RemoveTree(testenv::ServedDir());
    MakeFolders(testenv::ServedDir());
}

// A GET to the server's control paths (/__reset, /__fault?..., /__log); the body, or empty on failure.
inline std::string ServerGet(const std::string& pathAndQuery) {
    const testenv::TempDir dir("get");
    const std::string file = dir.Sub("answer");
    // HttpDownload appends "?seconds"; a control query gets it as one more harmless parameter.
    std::string rel = pathAndQuery.substr(1);
    if (rel.find('?') != std::string::npos) rel += "&x=";
    if (HttpDownload(testenv::ServerUrl(), rel, file, nullptr, nullptr) != 0) return std::string();
    return ReadFileBytes(file);
}

// Holds the server's answers for a path: headers and the first bytes at once, then nothing that would
// end the transfer until ReleaseServed(path). A test looks at a transfer in progress without racing it.
inline void HoldServed(const std::string& urlPath, int64_t firstBytes) {
    ServerGet("/__fault?path=" + urlPath + "&kind=hold&arg=" + std::to_string(firstBytes));
}
inline void ReleaseServed(const std::string& urlPath) { ServerGet("/__release?path=" + urlPath); }

// Waits, up to ms, until a request for the path is being held.
inline bool WaitUntilHeld(const std::string& urlPath, DWORD ms = 20000) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start <= ms; Sleep(50)) {
        const std::string held = ServerGet("/__held?path=" + urlPath);
        if (!held.empty() && held != "0\n") return true;
    }
    return false;
}

// Request lines ("/path?query") received since the last reset of our count.
inline std::vector<std::string> RequestPaths() {
    std::vector<std::string> paths;
    for (const std::string& line : testenv::LogLines(ServerGet("/__log"))) {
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

// A manifest that lists the files with their true sizes and digests (SHA-256 too, as signed releases
// need, when asked).
inline std::string ManifestFor(const std::vector<ServedFile>& files, bool withSha256 = false) {
    std::string json = "{\"assets\":{";
    for (size_t i = 0; i < files.size(); ++i) {
        json += (i ? "," : "") + std::string("\"") + JsonEscape(files[i].path) + "\":{\"len\":" +
                std::to_string(files[i].bytes.size()) + ",\"md5\":\"" + testenv::Md5Hex(files[i].bytes) + "\"";
        if (withSha256) json += ",\"sha256\":\"" + testenv::Sha256Hex(files[i].bytes) + "\"";
        json += "}";
    }
    return json + "}}";
}

// Serves the files below mirrorPath and the manifest describing them; returns the manifest.
inline std::string ServeMirror(const std::string& mirrorPath, const std::vector<ServedFile>& files) {
    for (const ServedFile& f : files) Serve(mirrorPath + Slashes(f.path, '/'), f.bytes);
    const std::string manifest = ManifestFor(files);
    Serve(mirrorPath + "gameFiles.txt", manifest);
    return manifest;
}

}  // namespace apptest
