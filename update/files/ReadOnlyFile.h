// A file opened for reading by its UTF-8 path; closed when it goes out of scope.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

class ReadOnlyFile {
public:
    // share: what others may do with the file while it is open.
    explicit ReadOnlyFile(const std::string& utf8Path, DWORD share = FILE_SHARE_READ);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // The size of the file on disk, -1 when it cannot be told (as a transfer's destination says it).
    int64_t Size() const;
    // Reads up to count bytes; false on a read error, got 0 at the end of the file.
    bool Read(void* buffer, DWORD count, DWORD& got);

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
