#include "DeltaAssembly.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint64_t kCopySize = 4 << 20;

// Runs of blocks that sit one after the other in both files are copied in one large read.
bool CopyLocalBlocks(const BlockIndex& index, const DeltaPlan& plan, ByteFile& old, ByteFile& staging) {
    std::vector<uint8_t> buffer;
    size_t i = 0;
    while (i < plan.oldOffset.size()) {
        if (plan.oldOffset[i] < 0) {
            ++i;
            continue;
        }
        const uint64_t from = static_cast<uint64_t>(plan.oldOffset[i]);
        const uint64_t to = index.BlockOffset(i);
        uint64_t length = index.BlockLength(i);
        size_t next = i + 1;
        while (next < plan.oldOffset.size() && length < kCopySize &&
               plan.oldOffset[next] == static_cast<int64_t>(from + length) && index.BlockOffset(next) == to + length) {
            length += index.BlockLength(next);
            ++next;
        }
        buffer.resize(static_cast<size_t>(length));
        if (!old.ReadAt(from, buffer.data(), buffer.size()) || !staging.WriteAt(to, buffer.data(), buffer.size()))
            return false;
        i = next;
    }
    return true;
}

// Collects a fetched range block by block and writes each block once its digest holds.
class CheckedRange {
public:
    CheckedRange(const BlockIndex& index, const ByteRange& range, ByteFile& staging)
        : index_(index), staging_(staging), next_(range.offset), end_(range.offset + range.length) {}

    bool Take(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (next_ >= end_) return false;  // more than was asked for
            const size_t block = static_cast<size_t>(next_ / index_.blockSize);
            const size_t want = index_.BlockLength(block) - pending_.size();
            const size_t take = std::min(want, size);
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            size -= take;
            if (pending_.size() == index_.BlockLength(block) && !CloseBlock(block)) return false;
        }
        return true;
    }
    bool Complete() const { return next_ == end_ && pending_.empty(); }

private:
    bool CloseBlock(size_t block) {
        uint8_t digest[kBlockDigestSize];
        StrongSum(pending_.data(), pending_.size(), digest);
        if (memcmp(digest, index_.blocks[block].strong, kBlockDigestSize) != 0) return false;
        if (!staging_.WriteAt(next_, pending_.data(), pending_.size())) return false;
        next_ += pending_.size();
        pending_.clear();
        return true;
    }

    const BlockIndex& index_;
    ByteFile& staging_;
    uint64_t next_;
    uint64_t end_;
    std::vector<uint8_t> pending_;
};

}  // namespace

bool AssembleDelta(const BlockIndex& index, const DeltaPlan& plan, ByteFile& old, ByteFile& staging,
                   RangeFetcher& fetcher, const DeltaProgress& progress, std::string& error) {
    if (plan.oldOffset.size() != index.blocks.size()) return error = "plan does not fit the index", false;
    if (!CopyLocalBlocks(index, plan, old, staging)) return error = "local blocks could not be copied", false;
    uint64_t fetched = 0;
    if (progress) progress(0, plan.missingBytes);
    for (const ByteRange& range : plan.missing) {
        CheckedRange checked(index, range, staging);
        const bool ok = fetcher.Fetch(range, [&](const uint8_t* data, size_t size) {
            if (!checked.Take(data, size)) return false;
            fetched += size;
            if (progress) progress(fetched, plan.missingBytes);
            return true;
        });
        if (!ok || !checked.Complete()) return error = "range " + std::to_string(range.offset) + " failed", false;
    }
    if (staging.Size() != index.fileSize) return error = "assembled size differs", false;
    return true;
}
