#include "BlockMatch.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

const size_t kReadSize = 4 << 20;
const unsigned kFilterBits = 22;

struct WeakLookup {
    std::vector<std::pair<uint32_t, uint32_t>> sorted;  // weak sum, block number
    std::vector<uint8_t> filter;                        // a bit per hashed weak sum: most misses end here

    static uint32_t Slot(uint32_t weak) { return (weak * 0x9e3779b1u) >> (32 - kFilterBits); }

    explicit WeakLookup(const BlockIndex& index) : filter(1u << (kFilterBits - 3)) {
        for (size_t i = 0; i < index.blocks.size(); ++i) {
            if (index.BlockLength(i) != index.blockSize) continue;  // the short last block is looked for apart
            sorted.emplace_back(index.blocks[i].weak, static_cast<uint32_t>(i));
            const uint32_t slot = Slot(index.blocks[i].weak);
            filter[slot >> 3] |= static_cast<uint8_t>(1u << (slot & 7));
        }
        std::sort(sorted.begin(), sorted.end());
    }
    bool MayHold(uint32_t weak) const {
        const uint32_t slot = Slot(weak);
        return (filter[slot >> 3] >> (slot & 7)) & 1;
    }
};

// The old file read forwards through a window that always holds the current block and the byte after it.
class OldWindow {
public:
    // The size is taken once: asking the file system for it at every byte would cost more than the search.
    OldWindow(ByteFile& file, uint32_t blockSize) : file_(file), size_(file.Size()), need_(blockSize + 1) {}
    // Makes [position, position + min(need, rest)) available; false on a read error.
    bool Hold(uint64_t position) {
        const uint64_t size = size_;
        const uint64_t want = std::min<uint64_t>(position + need_, size);
        if (position >= start_ && want <= start_ + data_.size()) return true;
        const uint64_t end = std::min<uint64_t>(position + std::max<uint64_t>(kReadSize, need_), size);
        data_.resize(static_cast<size_t>(end - position));
        start_ = position;
        return file_.ReadAt(position, data_.data(), data_.size());
    }
    const uint8_t* At(uint64_t position) const { return data_.data() + (position - start_); }
    // Just past the last byte held.
    uint64_t End() const { return start_ + data_.size(); }

private:
    ByteFile& file_;
    uint64_t size_;
    uint64_t need_;
    uint64_t start_ = 0;
    std::vector<uint8_t> data_;
};

bool SameDigest(const uint8_t* data, size_t size, const uint8_t expected[kBlockDigestSize]) {
    uint8_t digest[kBlockDigestSize];
    StrongSum(data, size, digest);
    return memcmp(digest, expected, kBlockDigestSize) == 0;
}

bool FindFullBlocks(const BlockIndex& index, ByteFile& old, DeltaPlan& plan) {
    const uint32_t length = index.blockSize;
    const uint64_t oldSize = old.Size();
    if (oldSize < length) return true;
    const WeakLookup lookup(index);
    if (lookup.sorted.empty()) return true;
    // Honest indexes rarely need more than one failed strong digest per old block.
    uint64_t budget = 2 * (oldSize / length) + 1024;
    OldWindow window(old, length);
    RollingSum sum;
    bool fresh = true;
    uint64_t at = 0;
    while (at + length <= oldSize) {
        if (!window.Hold(at)) return false;
        const uint8_t* block = window.At(at);
        if (fresh) {
            sum.Reset();
            sum.Add(block, length);
            fresh = false;
        }
        // Rolls through what the window holds without leaving the loop: most bytes of a changed
        // region cost a few additions and one probe of the filter.
        const size_t rolls = static_cast<size_t>(window.End() - at - length);
        size_t k = 0;
        bool matched = false;
        for (;;) {
            const uint32_t weak = sum.Value();
            if (lookup.MayHold(weak)) {
                auto range = std::equal_range(lookup.sorted.begin(), lookup.sorted.end(), std::make_pair(weak, 0u),
                                              [](const auto& x, const auto& y) { return x.first < y.first; });
                if (range.first != range.second) {
                    uint8_t digest[kBlockDigestSize];
                    StrongSum(block + k, length, digest);
                    for (auto it = range.first; it != range.second; ++it) {
                        if (memcmp(digest, index.blocks[it->second].strong, kBlockDigestSize) != 0) continue;
                        matched = true;
                        if (plan.oldOffset[it->second] < 0) plan.oldOffset[it->second] = static_cast<int64_t>(at + k);
                    }
                    if (!matched && budget-- == 0) return true;
                }
            }
            if (matched || k >= rolls) break;
            sum.Roll(block[k], block[k + length], length);
            ++k;
        }
        at += k;
        if (matched) {
            at += length;
            fresh = true;
        } else if (at + length >= oldSize) {
            break;
        }
    }
    return true;
}

// The short last block: where it stood, or at the end of the old copy (an unchanged tail).
bool FindLastBlock(const BlockIndex& index, ByteFile& old, DeltaPlan& plan) {
    const size_t last = index.blocks.size() - 1;
    const uint32_t length = index.BlockLength(last);
    if (length == index.blockSize || plan.oldOffset[last] >= 0 || old.Size() < length) return true;
    std::vector<uint8_t> data(length);
    for (uint64_t at : {index.BlockOffset(last), old.Size() - length}) {
        if (at + length > old.Size()) continue;
        if (!old.ReadAt(at, data.data(), length)) return false;
        if (SameDigest(data.data(), length, index.blocks[last].strong)) {
            plan.oldOffset[last] = static_cast<int64_t>(at);
            break;
        }
    }
    return true;
}

}  // namespace

bool FindOldBlocks(const BlockIndex& index, ByteFile& old, DeltaPlan& plan) {
    plan = DeltaPlan();
    plan.oldOffset.assign(index.blocks.size(), -1);
    if (!index.blocks.empty() && (!FindFullBlocks(index, old, plan) || !FindLastBlock(index, old, plan)))
        return false;
    for (size_t i = 0; i < index.blocks.size(); ++i) {
        if (plan.oldOffset[i] >= 0) continue;
        const uint64_t offset = index.BlockOffset(i);
        const uint64_t length = index.BlockLength(i);
        if (!plan.missing.empty() && plan.missing.back().offset + plan.missing.back().length == offset)
            plan.missing.back().length += length;
        else
            plan.missing.push_back({offset, length});
        plan.missingBytes += length;
    }
    return true;
}
