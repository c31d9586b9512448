// The loopback server's log file (tools/wine-run.sh has the server write it beside the served folder).
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "test_env.h"

namespace testenv {

// The whole log as it stands (empty when there is none).
inline std::string ServerLogText() {
    const std::string path = ServedDir() + "\\..\\requests.log";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(h);
    return text;
}

// A log's lines, without their line ends.
inline std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// For each finished GET of urlPath (any query), the rest of its line: "STATUS BYTES conn=N [FAULT]".
inline std::vector<std::string> FinishedRequests(const std::string& urlPath) {
    std::vector<std::string> out;
    for (const std::string& line : LogLines(ServerLogText())) {
        const size_t at = line.find(" GET " + urlPath + "?");
        if (at == std::string::npos) continue;
        const size_t rest = line.find(' ', at + 5);
        if (rest != std::string::npos) out.push_back(line.substr(rest + 1));
    }
    return out;
}

// "conn=N" of such a rest of a line.
inline std::string ConnectionOf(const std::string& finished) {
    const size_t at = finished.find("conn=");
    return at == std::string::npos ? std::string() : finished.substr(at, finished.find(' ', at) - at);
}

}  // namespace testenv
