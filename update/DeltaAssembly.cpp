/*
 * Writes a new file into staging in block order. Blocks the plan places in the old copy are copied
 * from there, and the rest are fetched range by range. Runs of local blocks go through
 * CopyLocalRun. Each missing range is streamed into a CheckedRange, which holds back each block
 * until its strong digest matches the index. Every byte written is also passed to written, so
 * digests see the file from its first byte to its last.
 */
#include "DeltaAssembly.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const uint64_t kCopySize = 4 << 20;

// Copies the run of local blocks from block first on; blocks that sit one after the other in both files
// are copied in one large read. Returns the block after the run, or 0 on failure.
size_t CopyLocalRun(const BlockIndex& index, const DeltaPlan& plan, size_t first, ByteFile& old, ByteFile& staging,
                    const NewBytes& written, std::vector<uint8_t>& buffer) {
    size_t i = first;
    while (i < plan.oldOffset.size() && plan.oldOffset[i] >= 0) {
        const uint64_t from = static_cast<uint64_t>(plan.oldOffset[i]);
        const uint64_t to = index.BlockOffset(i);
        uint64_t length = index.BlockLength(i);
        size_t next = i + 1;
        // Merges following blocks while each sits right after the previous one in the old copy:
        // with 1 MiB blocks, blocks 5, 6 and 7 at old offsets 10, 11 and 12 MiB become one 3 MiB
        // read. The length is checked before a block is added, so a run can pass kCopySize by one
        // block.
        while (next < plan.oldOffset.size() && length < kCopySize &&
               plan.oldOffset[next] == static_cast<int64_t>(from + length)) {
            length += index.BlockLength(next);
            ++next;
        }
        buffer.resize(static_cast<size_t>(length));
        if (!old.ReadAt(from, buffer.data(), buffer.size()) || !staging.WriteAt(to, buffer.data(), buffer.size()))
            return 0;
        if (written) written(buffer.data(), buffer.size());
        i = next;
    }
    // Called only at a local block, so success returns at least first + 1, which keeps 0 free as
    // the failure mark.
    return i;
}

// Collects a fetched range block by block and writes each block once its digest holds.
class CheckedRange {
public:
    CheckedRange(const BlockIndex& index, const ByteRange& range, ByteFile& staging, const NewBytes& written)
        : index_(index), staging_(staging), written_(written), next_(range.offset), end_(range.offset + range.length) {}

    bool Take(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (next_ >= end_) return false;  // more than was asked for
            // Ranges start on block boundaries, so the block is found from the next offset to be
            // written.
            const size_t block = static_cast<size_t>(next_ / index_.blockSize);
            const size_t want = index_.BlockLength(block) - pending_.size();
            const size_t take = std::min(want, size);
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            size -= take;
            // Until its block is whole, data waits in pending across calls.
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
        if (written_) written_(pending_.data(), pending_.size());
        next_ += pending_.size();
        pending_.clear();
        return true;
    }

    const BlockIndex& index_;
    ByteFile& staging_;
    const NewBytes& written_;
    uint64_t next_;
    uint64_t end_;
    std::vector<uint8_t> pending_;
};

}  // namespace

bool AssembleDelta(const BlockIndex& index, const DeltaPlan& plan, ByteFile& old, ByteFile& staging,
                   RangeFetcher& fetcher, const DeltaProgress& progress, const NewBytes& written, std::string& error) {
    if (plan.oldOffset.size() != index.blocks.size()) return error = "plan does not fit the index", false;
    uint64_t fetched = 0;
    if (progress) progress(0, plan.missingBytes);
    std::vector<uint8_t> buffer;
    size_t block = 0, range = 0;
    // In the new file's order, so that written sees it from its first byte to its last.
    while (block < index.blocks.size()) {
        if (plan.oldOffset[block] >= 0) {
            block = CopyLocalRun(index, plan, block, old, staging, written, buffer);
            if (block == 0) return error = "local blocks could not be copied", false;
            continue;
        }
        // Missing ranges must come in the same order as the gaps between local runs; any other
        // plan is refused.
        if (range >= plan.missing.size() || plan.missing[range].offset != index.BlockOffset(block))
            return error = "plan does not fit the index", false;
        const ByteRange& wanted = plan.missing[range++];
        CheckedRange checked(index, wanted, staging, written);
        const bool ok = fetcher.Fetch(wanted, [&](const uint8_t* data, size_t size) {
            if (!checked.Take(data, size)) return false;
            fetched += size;
            if (progress) progress(fetched, plan.missingBytes);
            return true;
        });
        if (!ok || !checked.Complete()) return error = "range " + std::to_string(wanted.offset) + " failed", false;
        // Resumes at the block after the range, rounding up for a short last block: blockSize
        // 1000, offset 2000 and length 2500 give (4500 + 999) / 1000 = 5.
        block = static_cast<size_t>((wanted.offset + wanted.length + index.blockSize - 1) / index.blockSize);
    }
    if (staging.Size() != index.fileSize) return error = "assembled size differs", false;
    return true;
}
