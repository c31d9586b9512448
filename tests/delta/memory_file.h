// Files and a mirror held in memory, so block search and assembly are tested byte for byte without disks.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>

#include "DeltaAssembly.h"
#include "memory_byte_file.h"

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
