// The file a transfer writes, through the system's own file calls: pieces as large as the gathering
// room go straight to the disk, smaller ones are gathered first, so every write is a sizeable trip
// through the system and no byte is copied more often than it must be.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>
#include <string>

class DestinationFile {
public:
    // gather: how many bytes are collected before they are written.
    explicit DestinationFile(size_t gather) : gather_(gather) {}
    ~DestinationFile() { Close(); }
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    // An existing file, read and written from its first byte on; false when there is none. Both opens
    // keep others from writing to the file until it is closed, and fail while another holds it for writing.
    bool OpenExisting(const std::wstring& path);
    // Emptied, or new.
    bool Create(const std::wstring& path);
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Up to size bytes from where reading stands: the count, 0 at the end, -1 on failure.
    int64_t Read(void* data, size_t size);
    // The size of the file on disk, -1 when it cannot be told.
    int64_t Size() const;
    // Adds bytes where the file stands (after what was read or written).
    bool Append(const char* data, size_t size);
    // Forgets every byte, written or gathered: the file is empty and continues from its start.
    bool Empty();
    // Writes what is gathered and closes; false when any write failed (the last bytes may be lost).
    bool Close();
    // A write failed because the volume has no room left.
    bool DiskFull() const { return diskFull_; }

private:
    bool WriteOut(const char* data, size_t size);
    bool Drain();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    size_t gather_;
    std::string gathered_;
    bool failed_ = false;
    bool diskFull_ = false;
};
