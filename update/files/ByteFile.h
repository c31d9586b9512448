// Random access to a file's bytes, so the block search and the delta assembly run on the updater's
// files (Windows) and on the index tool's (native) alike.
#pragma once
#include <cstddef>
#include <cstdint>

class ByteFile {
public:
    virtual ~ByteFile() = default;
    virtual uint64_t Size() const = 0;
    // All of size bytes at offset, or false.
    virtual bool ReadAt(uint64_t offset, void* data, size_t size) = 0;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
};
