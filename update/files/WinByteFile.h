// A ByteFile over a Windows file handle, opened by UTF-8 path.
#pragma once
#include <windows.h>
#include <string>

#include "ByteFile.h"

class WinByteFile : public ByteFile {
public:
    enum Mode { ReadExisting, CreateNew };
    // ReadExisting lets others read and write meanwhile (a running game's files are read as they
    // stand; the final digest decides). CreateNew empties or creates the file for writing.
    WinByteFile(const std::string& utf8Path, Mode mode);
    ~WinByteFile() override;
    WinByteFile(const WinByteFile&) = delete;
    WinByteFile& operator=(const WinByteFile&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    int64_t Size() const override;
    bool ReadAt(uint64_t offset, void* data, size_t size) override;
    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    // Flushes and closes; false when the last writes may not have reached the disk.
    bool Close();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
