// Random access to a file's bytes, so the block search and the delta assembly run on the updater's
// files (Windows) and on the index tool's (native) alike.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteFile {
public:
    virtual ~ByteFile() = default;
    // The size of the file, -1 when it cannot be told (as a transfer's destination says it).
    virtual int64_t Size() const = 0;
    // All of size bytes at offset, or false.
    virtual bool ReadAt(uint64_t offset, void* data, size_t size) = 0;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
};

// An old copy or a source whose size cannot be told offers nothing: it is searched and indexed as empty.
inline uint64_t SizeOrEmpty(const ByteFile& file) {
    const int64_t size = file.Size();
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}
