#include "BlockMatch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "ThreadStart.h"

BlockSearchWork* g_blockSearchWork = nullptr;

namespace {

const size_t kReadSize = 4 << 20;
const unsigned kMinFilterBits = 16;
const unsigned kMaxFilterBits = 22;

// Blocks alike in both sums (the runs of zeros between an archive's entries, say) share one entry
// holding all their block numbers: one find places them all, and no later find walks them again.
// Entries sort by both sums, so a hit costs one strong digest and a binary search however many
// entries share its weak sum.
struct WeakLookup {
    struct Entry {
        uint32_t weak;
        uint8_t strong[kBlockDigestSize];
        uint32_t firstBlock;  // its block numbers are blocks[firstBlock] up to the next entry's
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> blocks;
    std::vector<uint8_t> filter;  // a bit per hashed weak sum: most misses end here
    unsigned bits = kMinFilterBits;

    uint32_t Slot(uint32_t weak) const { return (weak * 0x9e3779b1u) >> (32 - bits); }

    WeakLookup(const BlockIndex& index, const std::vector<char>* wanted) {
        for (size_t i = 0; i < index.blocks.size(); ++i) {
            if (index.BlockLength(i) != index.blockSize) continue;  // the short last block is looked for apart
            if (wanted && !(*wanted)[i]) continue;
            blocks.push_back(static_cast<uint32_t>(i));
        }
        const auto sums = [&](uint32_t i) {
            const BlockSum& b = index.blocks[i];
            return std::make_pair(b.weak, StrongKey(b.strong));
        };
        std::sort(blocks.begin(), blocks.end(), [&](uint32_t x, uint32_t y) { return sums(x) < sums(y); });
        for (size_t at = 0; at < blocks.size(); ++at) {
            if (at > 0 && sums(blocks[at]) == sums(blocks[at - 1])) continue;
            Entry e;
            e.weak = index.blocks[blocks[at]].weak;
            memcpy(e.strong, index.blocks[blocks[at]].strong, kBlockDigestSize);
            e.firstBlock = static_cast<uint32_t>(at);
            entries.push_back(e);
        }
        // 256 bits per entry keep false hits (each a search of the sorted sums) under half a percent;
        // a filter no larger than that stays in the processor's caches, which decides the speed.
        while (bits < kMaxFilterBits && (size_t(1) << bits) < 256 * entries.size()) ++bits;
        filter.assign(size_t(1) << (bits - 3), 0);
        for (const Entry& e : entries) {
            const uint32_t slot = Slot(e.weak);
            filter[slot >> 3] |= static_cast<uint8_t>(1u << (slot & 7));
        }
    }
    bool MayHold(uint32_t weak) const {
        const uint32_t slot = Slot(weak);
        return (filter[slot >> 3] >> (slot & 7)) & 1;
    }
    // The entries with this weak sum, [first, second).
    std::pair<size_t, size_t> WithWeak(uint32_t weak) const {
        const auto range = std::equal_range(entries.begin(), entries.end(), weak, WeakOrder());
        return {static_cast<size_t>(range.first - entries.begin()), static_cast<size_t>(range.second - entries.begin())};
    }
    // The entry of these two sums among range, or SIZE_MAX.
    size_t Find(std::pair<size_t, size_t> range, const uint8_t strong[kBlockDigestSize]) const {
        const uint64_t key = StrongKey(strong);
        const auto at = std::lower_bound(entries.begin() + range.first, entries.begin() + range.second, key,
                                         [](const Entry& e, uint64_t k) { return StrongKey(e.strong) < k; });
        return at != entries.begin() + range.second && StrongKey(at->strong) == key
                   ? static_cast<size_t>(at - entries.begin())
                   : SIZE_MAX;
    }
    size_t BlocksEnd(size_t entry) const {
        return entry + 1 < entries.size() ? entries[entry + 1].firstBlock : blocks.size();
    }

private:
    // The digest's bytes as one number, in their order: for sorting only.
    static uint64_t StrongKey(const uint8_t strong[kBlockDigestSize]) {
        static_assert(kBlockDigestSize == 8, "one 64-bit key per digest");
        uint64_t key = 0;
        for (size_t i = 0; i < kBlockDigestSize; ++i) key = key << 8 | strong[i];
        return key;
    }
    struct WeakOrder {
        bool operator()(const Entry& e, uint32_t weak) const { return e.weak < weak; }
        bool operator()(uint32_t weak, const Entry& e) const { return weak < e.weak; }
    };
};

// The old file read forwards through a window that always holds the current block and the byte after it.
class OldWindow {
public:
    // The size is taken once: asking the file system for it at every byte would cost more than the search.
    // Windows of several threads may share one file: reads take turns.
    OldWindow(ByteFile& file, std::mutex& readLock, uint32_t blockSize)
        : file_(file), readLock_(readLock), size_(SizeOrEmpty(file)), need_(blockSize + 1) {}
    // Makes [position, position + min(need, rest)) available; false on a read error.
    bool Hold(uint64_t position) {
        const uint64_t size = size_;
        const uint64_t want = std::min<uint64_t>(position + need_, size);
        if (position >= start_ && want <= start_ + data_.size()) return true;
        const uint64_t end = std::min<uint64_t>(position + std::max<uint64_t>(kReadSize, need_), size);
        data_.resize(static_cast<size_t>(end - position));
        start_ = position;
        std::lock_guard<std::mutex> lock(readLock_);
        return file_.ReadAt(position, data_.data(), data_.size());
    }
    const uint8_t* At(uint64_t position) const { return data_.data() + (position - start_); }
    // Just past the last byte held.
    uint64_t End() const { return start_ + data_.size(); }

private:
    ByteFile& file_;
    std::mutex& readLock_;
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

// Positions [from, to) of the old copy: a block is looked for wherever it lies wholly inside.
bool FindFullBlocksIn(const BlockIndex& index, const WeakLookup& lookup, OldWindow& window, uint64_t from, uint64_t to,
                      uint64_t& budget, std::vector<int64_t>& oldOffset, BlockSearchWork& work) {
    const uint32_t length = index.blockSize;
    std::vector<char> placed(lookup.entries.size(), 0);
    RollingSum sum;
    bool fresh = true;
    uint64_t at = from;
    while (at + length <= to) {
        if (!window.Hold(at)) return false;
        const uint8_t* block = window.At(at);
        if (fresh) {
            sum.Reset();
            sum.Add(block, length);
            fresh = false;
        }
        // Rolls through what the window holds without leaving the loop: most bytes of a changed
        // region cost a few additions and one probe of the filter.
        const size_t rolls = static_cast<size_t>(std::min(window.End(), to) - at - length);
        size_t k = 0;
        bool matched = false;
        for (;;) {
            const uint32_t weak = sum.Value();
            if (lookup.MayHold(weak)) {
                const auto range = lookup.WithWeak(weak);
                if (range.first != range.second) {
                    uint8_t digest[kBlockDigestSize];
                    StrongSum(block + k, length, digest);
                    ++work.strongDigests;
                    const size_t entry = lookup.Find(range, digest);
                    matched = entry != SIZE_MAX;
                    if (matched && !placed[entry]) {
                        placed[entry] = 1;
                        for (size_t b = lookup.entries[entry].firstBlock; b < lookup.BlocksEnd(entry); ++b) {
                            ++work.blocksWalked;
                            int64_t& offset = oldOffset[lookup.blocks[b]];
                            if (offset < 0) offset = static_cast<int64_t>(at + k);
                        }
                    }
                    // Budget spent on digests that found nothing (blocks alike, or a hostile index): the rest
                    // of the slice goes unsearched and counts as a success, since what it would have found
                    // is only fetched instead, which costs bytes and never makes a wrong file.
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
        } else if (at + length >= to) {
            break;
        }
    }
    return true;
}

uint64_t TotalLength(const std::vector<ByteRange>& ranges) {
    uint64_t total = 0;
    for (const ByteRange& r : ranges) total += r.length;
    return total;
}

// The search is cut into slices by old-file position alone, never by the machine: so the same index
// and old file give the same plan everywhere, whatever number of threads searched them.
const uint64_t kSliceBytes = 16ull << 20;
const size_t kMostSlices = 16;
const unsigned kSearchThreads = 4;

// Old-file spans in which blocks are looked for independently, covering regions in order.
std::vector<ByteRange> Slices(const std::vector<ByteRange>& regions, uint32_t length) {
    const uint64_t total = TotalLength(regions);
    const uint64_t slices = std::min<uint64_t>(kMostSlices, std::max<uint64_t>(1, total / kSliceBytes));
    const uint64_t each = total / slices + 1;
    std::vector<ByteRange> out;
    for (const ByteRange& r : regions) {
        for (uint64_t at = r.offset; at < r.offset + r.length; at += each) {
            // A block starting in this slice may end in the next: the slice reads that far.
            const uint64_t starts = std::min(each, r.offset + r.length - at);
            const uint64_t reach = std::min<uint64_t>(starts + length - 1, r.offset + r.length - at);
            out.push_back({at, reach});
        }
    }
    return out;
}

bool FindFullBlocks(const BlockIndex& index, ByteFile& old, const std::vector<char>* wanted,
                    const std::vector<ByteRange>* regions, std::vector<int64_t>& oldOffset) {
    const uint32_t length = index.blockSize;
    const uint64_t oldSize = SizeOrEmpty(old);
    if (oldSize < length) return true;
    const WeakLookup lookup(index, wanted);
    if (lookup.entries.empty()) return true;
    std::vector<ByteRange> clipped;
    for (const ByteRange& r : regions ? *regions : std::vector<ByteRange>{{0, oldSize}}) {
        const uint64_t from = std::min(r.offset, oldSize);
        clipped.push_back({from, std::min(r.length, oldSize - from)});
    }
    const std::vector<ByteRange> slices = Slices(clipped, length);
    // Each slice finds blocks on its own; the earliest slice's find of a block is kept, as one pass
    // from the front would.
    std::vector<std::vector<std::pair<size_t, int64_t>>> found(slices.size());
    std::vector<char> ok(slices.size(), 0);
    std::mutex readLock;
    std::atomic<size_t> next{0};
    std::mutex workLock;
    const auto work = [&] {
        BlockSearchWork done;
        std::vector<int64_t> mine;
        for (size_t s; (s = next++) < slices.size();) {
            OldWindow window(old, readLock, length);
            mine = oldOffset;
            // Honest indexes rarely need more than one failed strong digest per old block.
            uint64_t budget = 2 * (slices[s].length / length) + 1024;
            ok[s] = FindFullBlocksIn(index, lookup, window, slices[s].offset, slices[s].offset + slices[s].length, budget,
                                     mine, done);
            for (size_t i = 0; i < mine.size(); ++i)
                if (mine[i] != oldOffset[i]) found[s].emplace_back(i, mine[i]);
        }
        if (g_blockSearchWork) {
            std::lock_guard<std::mutex> lock(workLock);
            g_blockSearchWork->strongDigests += done.strongDigests;
            g_blockSearchWork->blocksWalked += done.blocksWalked;
        }
    };
    std::vector<std::thread> helpers;
    const unsigned threads = std::min<unsigned>(kSearchThreads, std::max(1u, std::thread::hardware_concurrency()));
    // The slices are shared out as threads ask for them: fewer threads only take longer.
    for (size_t t = 1; t < threads && t < slices.size(); ++t)
        if (!TryStartThread(helpers, work)) break;
    work();
    for (std::thread& t : helpers) t.join();
    for (size_t s = 0; s < slices.size(); ++s) {
        if (!ok[s]) return false;
        for (const auto& f : found[s])
            if (oldOffset[f.first] < 0) oldOffset[f.first] = f.second;
    }
    return true;
}

// The short last block: where it stood, or at the end of the old copy (an unchanged tail).
bool FindLastBlock(const BlockIndex& index, ByteFile& old, const std::vector<char>* wanted,
                   std::vector<int64_t>& oldOffset) {
    const size_t last = index.blocks.size() - 1;
    const uint32_t length = index.BlockLength(last);
    const uint64_t oldSize = SizeOrEmpty(old);
    if (length == index.blockSize || oldOffset[last] >= 0 || (wanted && !(*wanted)[last]) || oldSize < length)
        return true;
    std::vector<uint8_t> data(length);
    for (uint64_t at : {index.BlockOffset(last), oldSize - length}) {
        if (at + length > oldSize) continue;
        if (!old.ReadAt(at, data.data(), length)) return false;
        if (SameDigest(data.data(), length, index.blocks[last].strong)) {
            oldOffset[last] = static_cast<int64_t>(at);
            break;
        }
    }
    return true;
}

// The groups of each run of groups the old copy lacks as a whole: its two ends, where an edit
// usually leaves part of the group as it was.
std::vector<size_t> RunEnds(const std::vector<int64_t>& groupOld) {
    std::vector<size_t> ends;
    for (size_t g = 0; g < groupOld.size(); ++g) {
        if (groupOld[g] >= 0) continue;
        const bool first = g == 0 || groupOld[g - 1] >= 0, last = g + 1 == groupOld.size() || groupOld[g + 1] >= 0;
        if (first || last) ends.push_back(g);
    }
    return ends;
}

// The inner groups of runs whose end groups were found, block by block, right up to their inner
// side: the old copy seems to go on holding parts of them.
std::vector<size_t> InsidesWorthDetail(const BlockIndex& index, const std::vector<int64_t>& groupOld,
                                       const std::vector<int64_t>& oldOffset) {
    std::vector<size_t> inside;
    for (size_t a = 0; a < groupOld.size();) {
        if (groupOld[a] >= 0) {
            ++a;
            continue;
        }
        size_t b = a;
        while (b + 1 < groupOld.size() && groupOld[b + 1] < 0) ++b;
        if (b - a >= 2 && (oldOffset[index.GroupEndBlock(a) - 1] >= 0 || oldOffset[index.GroupFirstBlock(b)] >= 0))
            for (size_t g = a + 1; g < b; ++g) inside.push_back(g);
        a = b + 1;
    }
    return inside;
}

// Looks for the blocks of these groups, after fetching the entries of those not yet detailed.
bool SearchGroups(BlockIndex& index, ByteFile& old, const std::vector<size_t>& groups,
                  const GroupDetailSource& detail, const std::vector<ByteRange>& regions,
                  std::vector<int64_t>& oldOffset) {
    if (groups.empty()) return true;
    std::vector<size_t> unknown;
    for (size_t g : groups)
        if (!index.detailed[g]) unknown.push_back(g);
    if (!unknown.empty() && !detail(unknown)) return false;
    std::vector<char> wanted(index.blocks.size(), 0);
    for (size_t g : groups) {
        if (!index.detailed[g]) return false;  // the source said it fetched what it did not
        for (size_t i = index.GroupFirstBlock(g); i < index.GroupEndBlock(g); ++i) wanted[i] = 1;
    }
    return SearchOldCopy(index, old, &wanted, oldOffset, &regions);
}

// Sorts and joins overlapping or touching ranges.
std::vector<ByteRange> Merged(std::vector<ByteRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::vector<ByteRange> out;
    for (const ByteRange& r : ranges) {
        if (!out.empty() && out.back().offset + out.back().length >= r.offset)
            out.back().length = std::max(out.back().offset + out.back().length, r.offset + r.length) - out.back().offset;
        else
            out.push_back(r);
    }
    return out;
}

// Around where the ends of each changed run of groups should lie in the old copy, judged by their found
// neighbours (or, without one, where they lie in the new file): a group's length to either side.
std::vector<ByteRange> WhereRunEndsShouldBe(const BlockIndex& index, const std::vector<int64_t>& groupOld,
                                            uint64_t oldSize) {
    const uint64_t groupLength = static_cast<uint64_t>(index.blockSize) * index.groupBlocks;
    std::vector<ByteRange> windows;
    const auto around = [&](int64_t expected) {
        const uint64_t at = expected > 0 ? static_cast<uint64_t>(expected) : 0;
        const uint64_t from = at > groupLength ? at - groupLength : 0;
        const uint64_t to = std::min(oldSize, at + 2 * groupLength);
        if (from < to) windows.push_back({from, to - from});
    };
    for (size_t g = 0; g < groupOld.size(); ++g) {
        if (groupOld[g] >= 0) continue;
        const int64_t here = static_cast<int64_t>(index.BlockOffset(index.GroupFirstBlock(g)));
        if (g == 0 || groupOld[g - 1] >= 0)
            around(g > 0 ? groupOld[g - 1] + static_cast<int64_t>(groupLength) : here);
        if (g + 1 == groupOld.size() || groupOld[g + 1] >= 0)
            around(g + 1 < groupOld.size() ? groupOld[g + 1] - static_cast<int64_t>(groupLength) : here);
    }
    return Merged(windows);
}

// The parts of the old copy that no found group took, each widened by a block on both sides (a block
// may straddle the edge): where the rest of a changed group's old bytes must be, unless copied twice.
std::vector<ByteRange> UnclaimedRegions(const BlockIndex& index, const std::vector<int64_t>& groupOld,
                                        uint64_t oldSize) {
    std::vector<ByteRange> claimed;
    for (size_t g = 0; g < groupOld.size(); ++g) {
        if (groupOld[g] < 0) continue;
        claimed.push_back({static_cast<uint64_t>(groupOld[g]), index.GroupLength(g)});
    }
    claimed = Merged(claimed);
    std::vector<ByteRange> free;
    uint64_t at = 0;
    const auto add = [&](uint64_t from, uint64_t to) {
        from = from > index.blockSize ? from - index.blockSize : 0;
        to = std::min(oldSize, to + index.blockSize);
        free.push_back({from, to - from});
    };
    for (const ByteRange& c : claimed) {
        if (c.offset > at) add(at, c.offset);
        at = std::max(at, c.offset + c.length);
    }
    if (at < oldSize) add(at, oldSize);
    return Merged(free);
}

}  // namespace

bool SearchOldCopy(const BlockIndex& index, ByteFile& old, const std::vector<char>* wanted,
                   std::vector<int64_t>& oldOffset, const std::vector<ByteRange>* regions) {
    if (index.blocks.empty()) return true;
    return FindFullBlocks(index, old, wanted, regions, oldOffset) && FindLastBlock(index, old, wanted, oldOffset);
}

void CollectMissing(const BlockIndex& index, DeltaPlan& plan) {
    plan.missing.clear();
    plan.packed.clear();
    plan.missingBytes = 0;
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
    plan.fetchBytes = plan.missingBytes;
}

bool FindOldBlocks(const BlockIndex& index, ByteFile& old, DeltaPlan& plan) {
    plan = DeltaPlan();
    plan.oldOffset.assign(index.blocks.size(), -1);
    if (!SearchOldCopy(index, old, nullptr, plan.oldOffset)) return false;
    CollectMissing(index, plan);
    return true;
}

GroupDetailSource StoredIndexDetail(BlockIndex& index, const std::string& stored, uint64_t* bytesRead) {
    return [&index, &stored, bytesRead](const std::vector<size_t>& groups) {
        for (size_t g : groups) {
            uint64_t offset = 0, length = 0;
            GroupEntriesSpan(index, g, g + 1, offset, length);
            std::string error;
            if (offset > stored.size() || length > stored.size() - offset ||
                !ReadGroupEntries(index, g, g + 1, reinterpret_cast<const uint8_t*>(stored.data()) + offset,
                                  static_cast<size_t>(length), error))
                return false;
            if (bytesRead) *bytesRead += length;
        }
        return true;
    };
}

bool FindOldBlocksByGroups(BlockIndex& index, ByteFile& old, const GroupDetailSource& detail, DeltaPlan& plan) {
    if (index.groupBlocks == 0) return FindOldBlocks(index, old, plan);
    plan = DeltaPlan();
    plan.oldOffset.assign(index.blocks.size(), -1);
    // Whole groups first: most of a large file is found here with one entry per group.
    std::vector<int64_t> groupOld(index.groups.size(), -1);
    if (!SearchOldCopy(index.GroupLevel(), old, nullptr, groupOld)) return false;
    for (size_t g = 0; g < groupOld.size(); ++g) {
        if (groupOld[g] < 0) continue;
        for (size_t i = index.GroupFirstBlock(g); i < index.GroupEndBlock(g); ++i)
            plan.oldOffset[i] = groupOld[g] + static_cast<int64_t>(index.BlockOffset(i - index.GroupFirstBlock(g)));
    }
    // Then block by block, where it is likely to pay: the ends of each changed run of groups, and the
    // inside of a run only when its ends show old blocks reaching into it. Inner groups of a run of
    // new content (an appended part, a replaced entry) are fetched whole, their entries never. A block
    // of a changed group that only exists inside an old part already taken by a found group is not
    // looked for: it is fetched.
    // Both only where no found group lies in the old copy; the ends, when that is much of it (a file
    // mostly new), only near where they should be, so a file with nothing in common costs one search.
    const uint64_t oldSize = SizeOrEmpty(old);
    const std::vector<ByteRange> regions = UnclaimedRegions(index, groupOld, oldSize);
    const std::vector<ByteRange> endRegions =
        TotalLength(regions) <= oldSize / 4 ? regions : WhereRunEndsShouldBe(index, groupOld, oldSize);
    if (!SearchGroups(index, old, RunEnds(groupOld), detail, endRegions, plan.oldOffset) ||
        !SearchGroups(index, old, InsidesWorthDetail(index, groupOld, plan.oldOffset), detail, regions,
                      plan.oldOffset))
        return false;
    CollectMissing(index, plan);
    return true;
}
