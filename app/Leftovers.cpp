/*
 * Recognises and deletes the files the updater leaves behind. Paths are first made relative to the
 * installation folder and folded: lower-case ASCII and backslashes. They are then matched by
 * suffix against the scratch names, or by name against the manifest's ListedPaths and the control
 * files. ListedPaths folds on both Add and Contains, so callers may pass either case or either
 * slash. Deletion goes through RemoveFile, whose failure is silent; RemoveSetAsideFiles checks
 * with FileExists afterwards and keeps the path only in the log.
 */
#include "Leftovers.h"

#include <algorithm>
#include <iterator>

#include "DebugTrace.h"
#include "DigestCache.h"
#include "FileUtils.h"
#include "LocalFiles.h"
#include "LogFile.h"

namespace {

// What the downloader fetches into the installation folder besides game files.
const char* const kControlFiles[] = {"updates.dat", "gamefiles.dat", "vostinstall.exe"};

// Only A to Z are lowered; other bytes, including UTF-8 sequences, pass through unchanged.
std::string Folded(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '/') c = '\\';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // Strictly longer: a name that is the suffix alone does not count.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The listing's path relative to the installation folder, folded.
std::string RelativeFolded(const std::string& installDir, const std::string& full) {
    // With installDir "C:\Game\" the path "C:\Game\Data/A.PAK" becomes "data\a.pak".
    std::string rel = full.compare(0, installDir.size(), installDir) == 0 ? full.substr(installDir.size()) : full;
    const size_t start = rel.find_first_not_of("\\/");
    return Folded(start == std::string::npos ? std::string() : rel.substr(start));
}

bool IsControlFile(const std::string& folded) {
    for (const char* name : kControlFiles)
        if (folded == name) return true;
    return false;
}

bool IsStagingLeftover(const std::string& folded, const ListedPaths& listed) {
    if (listed.Contains(folded)) return false;
    if (EndsWith(folded, kStagingSuffix)) return true;
    if (!EndsWith(folded, kPartialSuffix)) return false;
    // Cuts the partial suffix off, so the stem is the name the partial download was meant to
    // become.
    const std::string stem = folded.substr(0, folded.size() - (sizeof kPartialSuffix - 1));
    return EndsWith(stem, kStagingSuffix) || listed.Contains(stem) || IsControlFile(stem);
}

}  // namespace

void ListedPaths::Add(const std::string& relativePath) { paths_.insert(Folded(relativePath)); }

bool ListedPaths::Contains(const std::string& relativePath) const {
    return paths_.count(Folded(relativePath)) != 0;
}

std::vector<std::string> RemoveSetAsideFiles(const std::string& installDir, const std::vector<std::string>& files) {
    std::vector<std::string> remaining;
    remaining.reserve(files.size());
    for (const std::string& file : files) {
        // A set-aside copy is dropped from the result even when its deletion fails.
        if (!EndsWith(RelativeFolded(installDir, file), kSetAsideSuffix)) {
            remaining.push_back(file);
            continue;
        }
        RemoveFile(file);
        if (FileExists(file)) DebugTrace("CMainDlg old copy still in use, kept: %s\n", file.c_str());
    }
    return remaining;
}

std::vector<std::string> WithoutUpdaterRecords(const std::string& installDir, const std::vector<std::string>& files) {
    const std::string records[] = {Folded(kLogFileName), Folded(kPreviousLogFileName), Folded(kDigestCacheName)};
    std::vector<std::string> game;
    game.reserve(files.size());
    for (const std::string& file : files) {
        const std::string folded = RelativeFolded(installDir, file);
        if (std::find(std::begin(records), std::end(records), folded) == std::end(records)) game.push_back(file);
    }
    return game;
}

void RemoveStagingLeftovers(const std::string& installDir, const ListedPaths& listed) {
    // Walks the whole tree on each call; each leftover is traced before its removal is tried.
    for (const std::string& file : ListFilesRecursive(installDir)) {
        if (!IsStagingLeftover(RelativeFolded(installDir, file), listed)) continue;
        DebugTrace("CMainDlg staging leftover removed: %s\n", file.c_str());
        RemoveFile(file);
    }
}
