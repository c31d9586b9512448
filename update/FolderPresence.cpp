/*
 * Answers whether a file is certainly absent by listing its folder once and caching the names with
 * ASCII letters folded. Any doubt yields false, so the caller then checks the file itself.
 */
#include "FolderPresence.h"

#include <windows.h>
#include "Utf8Path.h"

namespace {

// Windows compares names without regard to case; for plain ASCII that is folding A-Z.
std::string FoldAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsJudgeable(const std::string& name) {
    if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x80 || c == '*' || c == '?') return false;
    }
    return true;
}

}  // namespace

bool FolderPresence::CertainlyAbsent(const std::string& path) {
    // Forward slashes become backslashes, so both separators split the same way.
    std::string normal = path;
    for (char& c : normal)
        if (c == '/') c = '\\';
    const size_t cut = normal.rfind('\\');
    // A path with no separator, or only a leading one, has no folder to list. For example,
    // "C:/Game/a.pak" gives folder "C:\Game" and name "a.pak".
    if (cut == std::string::npos || cut == 0) return false;
    const std::string name = normal.substr(cut + 1);
    if (!IsJudgeable(name)) return false;
    const std::string folder = normal.substr(0, cut);

    auto found = folders_.find(FoldAscii(folder));
    if (found == folders_.end()) {
        Listing listing;
        std::wstring pattern;
        if (Utf8ToWidePath(folder + "\\*", pattern) && !pattern.empty()) {
            WIN32_FIND_DATAW entry;
            HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
            if (search != INVALID_HANDLE_VALUE) {
                do listing.names.insert(FoldAscii(WideToUtf8(entry.cFileName)));
                while (FindNextFileW(search, &entry));
                // Only an enumeration that ran to its end counts; any other stop leaves the
                // listing unusable.
                listing.usable = GetLastError() == ERROR_NO_MORE_FILES;
                FindClose(search);
            } else {
                // No such folder (or nothing in it): nothing below it can be there.
                const DWORD error = GetLastError();
                listing.usable = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
            }
        }
        // A listing that failed or could not be converted is cached too, so that folder is not
        // listed again and keeps answering false.
        found = folders_.emplace(FoldAscii(folder), std::move(listing)).first;
    }
    return found->second.usable && found->second.names.count(FoldAscii(name)) == 0;
}
