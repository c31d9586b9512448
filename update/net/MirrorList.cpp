#include "MirrorList.h"

#include <windows.h>
#include <shlwapi.h>

#include "DebugTrace.h"

namespace {

const size_t kMirrorLineSize = 1024;

}  // namespace

bool IsHttpAddress(const std::string& text) {
    // Schemes are case-insensitive: "HTTP://" is the same web address.
    return _strnicmp(text.c_str(), "http://", 7) == 0 || _strnicmp(text.c_str(), "https://", 8) == 0;
}

std::vector<std::string> ParseMirrorList(const std::string& text) {
    std::vector<std::string> mirrors;
    // Every byte, as the signature covers them: a zero byte ends no list, it only spoils its line.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= kMirrorLineSize) {
            DebugTrace("CMainDlg::LoadMirrorList line of %u bytes skipped\n", static_cast<unsigned>(line.size()));
            continue;
        }
        if (line.find('\0') != std::string::npos) {
            DebugTrace("CMainDlg::LoadMirrorList line holding a zero byte skipped\n");
            continue;
        }
        if (!PathIsURLA(line.c_str())) continue;
        // A file: mirror would read the player's own disk or network shares, an ftp: one a protocol
        // the downloader refuses anyway: neither is a mirror, whatever the list says.
        if (!IsHttpAddress(line)) {
            DebugTrace("CMainDlg::LoadMirrorList mirror refused, not http or https: %s\n", line.c_str());
            continue;
        }
        mirrors.push_back(line);
    }
    return mirrors;
}
