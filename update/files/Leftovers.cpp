#include "Leftovers.h"

#include <windows.h>
#include <cstdint>
#include <map>

#include "DebugTrace.h"
#include "FileUtils.h"
#include "LocalFiles.h"

namespace {

// What the downloader fetches into the installation folder besides game files.
const char* const kControlFiles[] = {"updates.dat", "gamefiles.dat", "vostinstall.exe"};

}  // namespace

std::string FoldedPath(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = '\\';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string RelativeFoldedPath(const std::string& installDir, const std::string& full) {
    std::string rel = full.compare(0, installDir.size(), installDir) == 0 ? full.substr(installDir.size()) : full;
    const size_t start = rel.find_first_not_of("\\/");
    return FoldedPath(start == std::string::npos ? std::string() : rel.substr(start));
}

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsControlFile(const std::string& folded) {
    for (const char* name : kControlFiles)
        if (folded == name) return true;
    return false;
}

bool IsScratchName(const std::string& folded) {
    return EndsWith(folded, kStagingSuffix) || EndsWith(folded, kDeltaStagingSuffix) ||
           EndsWith(folded, kIndexScratchSuffix);
}

// Only the updater's own endings: a game may keep partial downloads of its own beside listed files.
bool IsStagingLeftover(const std::string& folded, const ListedPaths& listed) {
    if (listed.Contains(folded)) return false;
    if (IsScratchName(folded)) return true;
    if (!EndsWith(folded, kPartialSuffix)) return false;
    const std::string stem = folded.substr(0, folded.size() - (sizeof kPartialSuffix - 1));
    return IsScratchName(stem) || IsControlFile(stem);
}

bool IsHexDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The file an old copy was renamed aside from: "X.<pid>-<n>.korvane-old" names X. Empty for a
// name of another form, which can be deleted but not put back.
std::string SetAsideTarget(const std::string& aside) {
    const size_t suffix = sizeof kSetAsideSuffix - 1;
    if (!EndsWith(FoldedPath(aside), kSetAsideSuffix)) return std::string();
    const std::string stem = aside.substr(0, aside.size() - suffix);
    const size_t dot = stem.rfind('.');
    const size_t dash = stem.rfind('-');
    if (dot == std::string::npos || dash == std::string::npos || dash < dot) return std::string();
    if (!IsHexDigits(stem.substr(dot + 1, dash - dot - 1)) || !IsHexDigits(stem.substr(dash + 1))) return std::string();
    const std::string target = stem.substr(0, dot);
    const size_t slash = target.find_last_of("\\/");
    return slash + 1 < target.size() || slash == std::string::npos ? target : std::string();
}

// Of several old copies of one file, the one written last is the version that stood there last.
const std::string* NewestOf(const std::vector<const std::string*>& copies) {
    const std::string* newest = nullptr;
    uint64_t newestTime = 0;
    for (const std::string* copy : copies) {
        const uint64_t time = LastWriteTime(*copy);
        if (!newest || time > newestTime) {
            newest = copy;
            newestTime = time;
        }
    }
    return newest;
}


}  // namespace

void ListedPaths::Add(const std::string& relativePath) { paths_.insert(FoldedPath(relativePath)); }

bool ListedPaths::Contains(const std::string& relativePath) const {
    return paths_.count(FoldedPath(relativePath)) != 0;
}

std::vector<std::string> RemoveSetAsideFiles(const std::string& installDir, const std::vector<std::string>& files) {
    std::vector<std::string> remaining;
    remaining.reserve(files.size());
    // Old copies by the file they stood for (folded, as the system compares names).
    std::map<std::string, std::vector<const std::string*>> byTarget;
    for (const std::string& file : files) {
        if (!EndsWith(RelativeFoldedPath(installDir, file), kSetAsideSuffix)) {
            remaining.push_back(file);
            continue;
        }
        byTarget[FoldedPath(SetAsideTarget(file))].push_back(&file);
    }
    for (const auto& entry : byTarget) {
        const std::vector<const std::string*>& copies = entry.second;
        // A run cut off between its two renames left the file missing and its old copy the only
        // one: that copy goes back under its name (the plan then fetches the new version again).
        const std::string target = SetAsideTarget(*copies.front());
        const std::string* restored = nullptr;
        if (!entry.first.empty() && !PathPresent(target)) {
            restored = NewestOf(copies);
            if (MoveDurably(*restored, target)) {
                DebugTrace("CMainDlg old copy put back in place of the missing file: %s\n", target.c_str());
                remaining.push_back(target);
            } else {
                DebugTrace("CMainDlg old copy could not be put back (%lu): %s\n", static_cast<unsigned long>(GetLastError()),
                           restored->c_str());
            }
        }
        for (const std::string* copy : copies) {
            if (copy == restored) continue;
            RemoveFile(*copy);
            if (FileExists(*copy)) DebugTrace("CMainDlg old copy still in use, kept: %s\n", copy->c_str());
        }
    }
    return remaining;
}

void RemoveStagingLeftovers(const std::string& installDir, const ListedPaths& listed) {
    for (const std::string& file : ListFilesRecursive(installDir)) {
        if (!IsStagingLeftover(RelativeFoldedPath(installDir, file), listed)) continue;
        DebugTrace("CMainDlg staging leftover removed: %s\n", file.c_str());
        RemoveFile(file);
    }
}
