// Files and a mirror held in memory, so block search and assembly are tested byte for byte without disks.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "DeltaAssembly.h"

typedef std::vector<uint8_t> Bytes;

class MemoryFile : public ByteFile {
public:
    explicit MemoryFile(Bytes bytes = Bytes()) : bytes(std::move(bytes)) {}
    int64_t Size() const override { return static_cast<int64_t>(bytes.size()); }
    bool ReadAt(uint64_t offset, void* data, size_t size) override {
        if (offset > bytes.size() || size > bytes.size() - offset) return false;
        if (size) memcpy(data, bytes.data() + offset, size);
        return true;
    }
    bool WriteAt(uint64_t offset, const void* data, size_t size) override {
        if (bytes.size() < offset + size) bytes.resize(static_cast<size_t>(offset + size));
        if (size) memcpy(bytes.data() + offset, data, size);
        return true;
    }
    Bytes bytes;
};

// Serves ranges of one file in pieces of a few hundred bytes; requests and bytes are counted.
class MemoryFetcher : public RangeFetcher {
public:
    explicit MemoryFetcher(const Bytes& file) : file(file) {}
    bool Fetch(const ByteRange& range, const RangeSink& sink) override {
        ++requests;
        if (range.offset > file.size() || range.length > file.size() - range.offset) return false;
        for (uint64_t at = range.offset; at < range.offset + range.length;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(333, range.offset + range.length - at));
            bytes += n;
            if (!sink(file.data() + at, n)) return false;
            at += n;
        }
        return true;
    }
    Bytes file;
    int requests = 0;
    uint64_t bytes = 0;
};
