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

// Serves the first `cuts` requests only partly (half the range, or `served` bytes), then fails them,
// as a broken connection does.
class CuttingFetcher : public MemoryFetcher {
public:
    CuttingFetcher(const Bytes& file, int cuts, size_t served = 0) : MemoryFetcher(file), cuts_(cuts), served_(served) {}
    bool Fetch(const ByteRange& range, const RangeSink& sink) override {
        asked.push_back(range);
        if (cuts_-- <= 0) return MemoryFetcher::Fetch(range, sink);
        const size_t part = static_cast<size_t>(std::min<uint64_t>(served_ ? served_ : range.length / 2, range.length));
        bytes += part;
        sink(file.data() + range.offset, part);
        return false;
    }
    std::vector<ByteRange> asked;

private:
    int cuts_;
    size_t served_;
};
