#include "DestinationFile.h"

#include <algorithm>

namespace {

// What one system call moves at most.
const size_t kLargestCall = 16u << 20;
// The digests are taken from the bytes as they pass, not from the disk: nobody else may write to the
// file while it is open (in a folder every user can write to, another user could otherwise slip in
// bytes between the transfer and the check), and a file someone already holds for writing is not
// taken at all. Reading stays open to others.
const DWORD kShare = FILE_SHARE_READ;

}  // namespace

bool DestinationFile::OpenExisting(const std::wstring& path) {
    Close();
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

bool DestinationFile::Create(const std::wstring& path) {
    Close();
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

int64_t DestinationFile::Read(void* data, size_t size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(size, kLargestCall));
    if (!IsOpen() || !ReadFile(handle_, data, want, &got, nullptr)) return -1;
    return got;
}

int64_t DestinationFile::Size() const {
    LARGE_INTEGER size;
    if (!IsOpen() || !GetFileSizeEx(handle_, &size)) return -1;
    return size.QuadPart;
}

bool DestinationFile::Append(const char* data, size_t size) {
    if (!IsOpen() || failed_) return false;
    if (gathered_.size() + size > gather_ && !Drain()) return false;
    if (size >= gather_) return WriteOut(data, size);
    if (gathered_.capacity() < gather_) gathered_.reserve(gather_);
    gathered_.append(data, size);
    return true;
}

bool DestinationFile::Empty() {
    gathered_.clear();
    LARGE_INTEGER start = {};
    return IsOpen() && !failed_ && SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
}

bool DestinationFile::Close() {
    if (!IsOpen()) return !failed_;
    const bool drained = Drain();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return drained && !failed_;
}

bool DestinationFile::WriteOut(const char* data, size_t size) {
    while (size > 0 && !failed_) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min(size, kLargestCall));
        if (!WriteFile(handle_, data, want, &put, nullptr) || put == 0) {
            const DWORD error = GetLastError();
            failed_ = true;
            diskFull_ = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
        }
        data += put;
        size -= put;
    }
    return !failed_;
}

bool DestinationFile::Drain() {
    const bool ok = WriteOut(gathered_.data(), gathered_.size());
    gathered_.clear();
    return ok;
}
