#include "FolderStamps.h"

#include <windows.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "OwnedHandle.h"
#include "Utf8Path.h"

namespace {

// Windows compares names without regard to case; for plain ASCII that is folding A-Z.
char FoldChar(wchar_t c) { return static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c); }

// The text folded in place, separators made one kind.
void FoldAscii(std::string& text) {
    for (char& c : text) c = c == '/' ? '\\' : FoldChar(static_cast<unsigned char>(c));
}

bool IsJudgeable(const std::string& path, size_t nameAt) {
    if (nameAt >= path.size() || path.back() == '.' || path.back() == ' ') return false;
    for (size_t i = nameAt; i < path.size(); ++i) {
        const char c = path[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '*' || c == '?' || c == '<' || c == '>' || c == '"' || c == '|' || c == ':')
            return false;
    }
    return true;
}

// An entry's name folded, when it is plain ASCII. A name with other characters gets the ASCII name it
// may answer to: Windows' upper case of a few letters (dotless i, long s, the Kelvin sign) is ASCII.
// False when no ASCII name can reach the entry.
bool FoldedName(const wchar_t* name, size_t length, std::string& folded, bool& shadow) {
    folded.resize(length);
    shadow = false;
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = name[i];
        if (c >= 0x80) {
            shadow = true;
            if (c == 0x0131) c = L'i';
            else if (c == 0x017f) c = L's';
            else if (c == 0x212a) c = L'k';
            else return false;
        }
        folded[i] = FoldChar(c);
    }
    return length > 0;
}

uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// A second entry under the same folded name: which one opening the name reaches is the system's
// choice, so the name is asked.
void Add(std::unordered_map<std::string, bool>& seen, const std::string& key) {
    auto added = seen.emplace(key, true);
    if (!added.second) added.first->second = false;
}

}  // namespace

FolderStamps::Answer FolderStamps::Look(const std::string& path, FileStamp& stamp) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return kAskTheFile;
    if (!IsJudgeable(path, cut + 1)) return kAskTheFile;
    // A longer path is opened in the extended form, which the system does not normalise. (UTF-8 takes
    // at least as many bytes as UTF-16 takes units: a short text needs no counting.)
    if (path.size() > kMaxPlainFolderChars && Utf16Length(path) > kMaxPlainFolderChars) return kAskTheFile;

    // Many thousand questions: the keys are built in buffers kept from one to the next.
    folderKey_.assign(path, 0, cut);
    FoldAscii(folderKey_);
    auto found = folders_.find(folderKey_);
    if (found == folders_.end()) {
        std::string folder = path.substr(0, cut);
        for (char& c : folder)
            if (c == '/') c = '\\';
        found = folders_.emplace(folderKey_, Read(folder)).first;
    }
    const Listing& listing = found->second;
    if (!listing.usable) return kAskTheFile;
    nameKey_.assign(path, cut + 1, std::string::npos);
    FoldAscii(nameKey_);
    auto entry = listing.entries.find(nameKey_);
    if (entry == listing.entries.end()) return kAbsent;
    if (!entry->second.judged) return kAskTheFile;
    stamp = entry->second.stamp;
    return kStamped;
}

FolderStamps::Listing FolderStamps::Read(const std::string& folder) {
    Listing listing;
    std::wstring wide;
    if (!Utf8ToWidePath(folder, wide) || wide.empty()) return listing;
    const OwnedHandle owned(CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const HANDLE handle = owned.get();
    if (handle == INVALID_HANDLE_VALUE) {
        // No such folder: nothing below it can be there.
        const DWORD error = GetLastError();
        listing.usable = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return listing;
    }
    BY_HANDLE_FILE_INFORMATION folderInfo;
    if (!GetFileInformationByHandle(handle, &folderInfo) || !(folderInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return listing;

    std::unordered_map<std::string, bool> unique;  // folded name: reached by one entry only
    std::vector<uint64_t> buffer(8192);             // 64 KiB, aligned for the records
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    std::string name, shortName;
    bool shadow = false;
    while (GetFileInformationByHandleEx(handle, kind, buffer.data(), bytes)) {
        kind = FileIdBothDirectoryInfo;
        const char* base = reinterpret_cast<const char*>(buffer.data());
        for (size_t at = 0;;) {
            const size_t nameAt = at + offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
            if (nameAt > bytes) break;
            const FILE_ID_BOTH_DIR_INFO& e = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(base + at);
            if (e.FileNameLength > bytes - nameAt) break;
            Entry entry;
            const uint64_t id = static_cast<uint64_t>(e.FileId.QuadPart);
            entry.judged = !(e.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && id != 0 &&
                           id != UINT64_MAX;
            entry.stamp.size = e.EndOfFile.QuadPart;
            entry.stamp.writeTime = Join(e.LastWriteTime.HighPart, e.LastWriteTime.LowPart);
            entry.stamp.volume = folderInfo.dwVolumeSerialNumber;
            entry.stamp.index = id;
            if (FoldedName(e.FileName, e.FileNameLength / sizeof(wchar_t), name, shadow)) {
                Add(unique, name);
                // Only a plain name leads to the entry itself; a near-ASCII one merely blocks its name.
                if (!shadow) listing.entries[name] = entry;
                else listing.entries.emplace(name, Entry());
                const size_t shortLength = std::min<size_t>(e.ShortNameLength / sizeof(wchar_t), 12);
                if (FoldedName(e.ShortName, shortLength, shortName, shadow) && !shadow && shortName != name) {
                    Add(unique, shortName);
                    listing.entries[shortName] = entry;
                }
            }
            if (e.NextEntryOffset == 0 || at + e.NextEntryOffset >= bytes) break;
            at += e.NextEntryOffset;
        }
    }
    listing.usable = GetLastError() == ERROR_NO_MORE_FILES;
    for (auto& item : listing.entries)
        if (!unique[item.first]) item.second.judged = false;
    return listing;
}
