// A ByteFile held in memory, so code on files is tested byte for byte without disks.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "ByteFile.h"

typedef std::vector<uint8_t> Bytes;

class MemoryFile : public ByteFile {
public:
    explicit MemoryFile(Bytes bytes = Bytes()) : bytes(std::move(bytes)) {}
    int64_t Size() const override { return static_cast<int64_t>(bytes.size()); }
    bool ReadAt(uint64_t offset, void* data, size_t size) override {
        // Written as size > bytes.size() - offset so offset + size never overflows; a zero-size
        // read at the very end succeeds, e.g. offset 4 of a 4-byte file.
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        if (size) memcpy(data, bytes.data() + offset, size);
        return true;
    }
    bool WriteAt(uint64_t offset, const void* data, size_t size) override {
        // Writes past the end grow the file and zero-fill any gap: 2 bytes at offset 6 of a 4-byte
        // file leave bytes 4 and 5 zero and size 8.
        if (bytes.size() < offset + size) bytes.resize(static_cast<size_t>(offset + size));
        if (size) memcpy(bytes.data() + offset, data, size);
        return true;
    }
    Bytes bytes;
};
