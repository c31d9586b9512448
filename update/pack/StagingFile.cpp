/*
 * Holds one handle from Create to PlaceOver. Append gathers bytes, and Drain writes them once
 * kGather is reached or the file is placed or closed; failed_ stays set after any write error.
 * PlaceOver renames the file through that same handle onto a target in its own folder. Abandon
 * deletes whatever is still under path_.
 */
#include "StagingFile.h"

#include <cstring>
#include <vector>

#include "LocalFiles.h"
#include "Utf8Path.h"

namespace {

const size_t kGather = 256 * 1024;
// WriteFile takes a DWORD count, so larger buffers go out in calls of at most 1 GiB.
const DWORD kLargestCall = 1 << 30;

}  // namespace

bool StagingFile::Create(const std::string& path) {
    // A file held before is closed and deleted first. path_ is set only after the new one opens,
    // so a failed create leaves nothing for Abandon.
    Abandon();
    std::wstring wide;
    if (!Utf8ToWidePath(path, wide) || wide.empty()) return false;
    // DELETE access is what renaming through the handle needs; sharing only reading keeps others
    // from writing the file meanwhile.
    handle_ = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    path_ = path;
    failed_ = false;
    return true;
}

bool StagingFile::Append(const char* data, size_t size) {
    if (handle_ == INVALID_HANDLE_VALUE || failed_) return false;
    gathered_.append(data, size);
    return gathered_.size() < kGather || Drain();
}

bool StagingFile::Drain() {
    const char* data = gathered_.data();
    size_t size = gathered_.size();
    while (size > 0 && !failed_) {
        DWORD put = 0;
        const DWORD want = size < kLargestCall ? static_cast<DWORD>(size) : kLargestCall;
        // A write that puts nothing counts as a failure, so the loop cannot spin; the gathered
        // bytes are dropped either way.
        if (!WriteFile(handle_, data, want, &put, nullptr) || put == 0) failed_ = true;
        data += put;
        size -= put;
    }
    gathered_.clear();
    return !failed_;
}

StagingFile::Placement StagingFile::PlaceOver(const std::string& target) {
    if (handle_ == INVALID_HANDLE_VALUE || !Drain()) {
        Close();
        return kFailed;
    }
    std::wstring to, from;
    // Only beside the staging file: the rename through the handle stays within its folder.
    if (!Utf8ToWidePath(target, to) || to.empty() || !Utf8ToWidePath(path_, from) ||
        to.find_last_of(L"\\/") != from.find_last_of(L"\\/") ||
        to.compare(0, to.find_last_of(L"\\/") + 1, from, 0, from.find_last_of(L"\\/") + 1) != 0) {
        Close();
        return kRenameRefused;
    }
    // The system takes a full name here only in its own form (\??\C:\...), not as a program path.
    const std::wstring name = L"\\??\\" + (to.compare(0, 4, L"\\\\?\\") == 0 ? to.substr(4) : to);
    // FILE_RENAME_INFO already holds one character of FileName, so this leaves room for the name
    // plus one zeroed character.
    std::vector<char> info(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    const bool renamed = SetFileInformationByHandle(handle_, FileRenameInfo, rename, static_cast<DWORD>(info.size()));
    Close();
    if (!renamed) return kRenameRefused;
    // The bytes now live under the target, so Abandon has nothing to delete.
    path_.clear();
    return kPlaced;
}

bool StagingFile::Close() {
    // On a closed file this only reports whether an earlier write failed.
    if (handle_ == INVALID_HANDLE_VALUE) return !failed_;
    const bool drained = Drain();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return drained;
}

void StagingFile::Abandon() {
    Close();
    if (!path_.empty()) RemoveFile(path_);
    path_.clear();
    gathered_.clear();
}
