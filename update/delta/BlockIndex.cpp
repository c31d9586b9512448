/*
 * Builds, stores and parses block indexes, and sets the block and group sizes they use.
 * BlockIndexBuilder gathers bytes into blocks and, with groups, every groupBlocks blocks closes a
 * group whose sum covers its raw bytes and whose entries digest covers its stored block entries.
 * SerializeBlockIndex writes the head and then the block entries. ParseBlockIndex checks a whole
 * index. ParseBlockIndexHead takes the head alone, so that ReadGroupEntries can later take chosen
 * groups' entries, each checked against its digest from the head.
 */
#include "BlockIndex.h"

#include <sodium/core.h>
#include <sodium/crypto_generichash_blake2b.h>

#include <algorithm>
#include <cstring>

#include "Failure.h"
#include "LittleEndian.h"

namespace {

const char kMagic[4] = {'K', 'V', 'B', 'I'};
const uint16_t kDigestKind = 1;  // rolling sum + BLAKE2b cut to 8 bytes
// 4 magic + 2 version + 2 digest kind + 4 block size + 8 file size + 4 block count = 24 bytes;
// version 2 adds a u32 group size, giving 28.
const size_t kHeaderSize = 4 + 2 + 2 + 4 + 8 + 4;
const size_t kGroupedHeaderSize = kHeaderSize + 4;
const size_t kEntrySize = 4 + kBlockDigestSize;
// A group entry is its 12-byte sum followed by the 8-byte digest of its stored block entries.
const size_t kGroupEntrySize = 4 + 2 * kBlockDigestSize;

bool ValidBlockSize(uint64_t size) {
    // Only powers of two have no bit in common with one less: 4096 & 4095 is 0, while 6144 & 6143
    // is 4096.
    return size >= kSmallestBlockSize && size <= kLargestBlockSize && (size & (size - 1)) == 0;
}

// Rounds up without forming a + b - 1, which could wrap: CeilDiv(10, 4) is 2 + 1 = 3.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

void PutEntry(std::string& out, const BlockSum& b) {
    PutLE(out, b.weak, 4);
    out.append(reinterpret_cast<const char*>(b.strong), kBlockDigestSize);
}

BlockSum GetEntry(const uint8_t* at) {
    BlockSum b;
    // Reads a little-endian u32 straight from memory; the caller must guarantee kEntrySize bytes
    // at at.
    b.weak = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
             static_cast<uint32_t>(at[3]) << 24;
    memcpy(b.strong, at + 4, kBlockDigestSize);
    return b;
}

std::string StoredEntries(const BlockIndex& index, size_t first, size_t last) {
    std::string out;
    out.reserve((last - first) * kEntrySize);
    for (size_t i = first; i < last; ++i) PutEntry(out, index.blocks[i]);
    return out;
}

// The fields every version shares: block size, file size and block count, checked against each other.
bool ParseCommonHeader(const std::string& data, BlockIndex& index, uint64_t& count, std::string& error) {
    if (data.size() < kHeaderSize || data.size() > kMaxBlockIndexBytes) return Fail(error, "size out of bounds");
    if (memcmp(data.data(), kMagic, sizeof kMagic) != 0) return Fail(error, "not a block index");
    const uint64_t version = GetLE(data, 4, 2);
    if (version != 1 && version != 2) return Fail(error, "unknown version");
    if (GetLE(data, 6, 2) != kDigestKind) return Fail(error, "unknown digest kind");
    const uint64_t blockSize = GetLE(data, 8, 4);
    if (!ValidBlockSize(blockSize)) return Fail(error, "block size out of bounds");
    const uint64_t fileSize = GetLE(data, 12, 8);
    // For example, a 10000-byte file with 4096-byte blocks must declare CeilDiv(10000, 4096) = 3
    // blocks.
    count = GetLE(data, 20, 4);
    // Compared without multiplying, so a huge file size cannot wrap the expected count round.
    if (count != CeilDiv(fileSize, blockSize)) return Fail(error, "block count does not fit the file size");
    // The cast cannot lose bits, since ValidBlockSize caps the size at kLargestBlockSize.
    index.blockSize = static_cast<uint32_t>(blockSize);
    index.fileSize = fileSize;
    // Version 1 leaves groupBlocks at 0 (the callers reset the index first), which every reader
    // takes to mean no groups.
    if (version == 1) return true;
    if (data.size() < kGroupedHeaderSize) return Fail(error, "size out of bounds");
    const uint64_t groupBlocks = GetLE(data, kHeaderSize, 4);
    // Dividing instead of multiplying keeps blockSize * groupBlocks from wrapping: 4096-byte
    // blocks allow at most 1024 blocks per group.
    if (groupBlocks == 0 || (groupBlocks & (groupBlocks - 1)) != 0 || groupBlocks > kLargestBlockSize / blockSize)
        return Fail(error, "group size out of bounds");
    index.groupBlocks = static_cast<uint32_t>(groupBlocks);
    return true;
}

// The groups of the head at data (its length already checked).
void ReadGroups(const std::string& data, uint64_t blockCount, BlockIndex& index) {
    // The caller must already have checked data's length for this many groups; 3000 blocks in
    // groups of 64 make 47 groups.
    const size_t groups = static_cast<size_t>(CeilDiv(blockCount, index.groupBlocks));
    index.groups.resize(groups);
    index.entriesDigest.resize(groups);
    // No group is detailed yet: blocks holds zeroed placeholders until ReadGroupEntries fills
    // them.
    index.detailed.assign(groups, 0);
    index.blocks.resize(static_cast<size_t>(blockCount));
    const uint8_t* at = reinterpret_cast<const uint8_t*>(data.data()) + kGroupedHeaderSize;
    for (size_t g = 0; g < groups; ++g, at += kGroupEntrySize) {
        index.groups[g] = GetEntry(at);
        memcpy(index.entriesDigest[g].data(), at + kEntrySize, kBlockDigestSize);
    }
}

}  // namespace

uint32_t BlockIndex::BlockLength(size_t i) const {
    const uint64_t offset = BlockOffset(i);
    // The last block may be short: 10000 bytes in 4096-byte blocks give block 2 a length of 10000
    // - 8192 = 1808.
    if (offset >= fileSize) return 0;
    const uint64_t rest = fileSize - offset;
    return rest < blockSize ? static_cast<uint32_t>(rest) : blockSize;
}

size_t BlockIndex::GroupEndBlock(size_t g) const {
    // The last group is clipped to the block count: with 3000 blocks and 64 per group, group 46
    // ends at 3000, not 3008.
    return std::min(blocks.size(), (g + 1) * static_cast<size_t>(groupBlocks));
}

uint64_t BlockIndex::GroupLength(size_t g) const {
    // Clipping to fileSize accounts for a short last block: with 10000 bytes, 4096-byte blocks and
    // 2 per group, group 1 is 10000 - 8192 = 1808 bytes.
    return std::min(BlockOffset(GroupEndBlock(g)), fileSize) - BlockOffset(GroupFirstBlock(g));
}

BlockIndex BlockIndex::GroupLevel() const {
    BlockIndex level;
    // This product fits in 32 bits because parsing caps it at kLargestBlockSize; groupBlocks stays
    // 0, so the level has no groups of its own.
    level.blockSize = blockSize * groupBlocks;
    level.fileSize = fileSize;
    level.blocks = groups;
    return level;
}

uint64_t HeadSize(const BlockIndex& index) {
    return index.groupBlocks == 0 ? kHeaderSize : kGroupedHeaderSize + index.groups.size() * kGroupEntrySize;
}

void GroupEntriesSpan(const BlockIndex& index, size_t first, size_t last, uint64_t& offset, uint64_t& length) {
    // Block entries follow the head in block order, so with 64 blocks per group, group 2 starts
    // 128 * 12 = 1536 bytes past the head.
    offset = HeadSize(index) + static_cast<uint64_t>(index.GroupFirstBlock(first)) * kEntrySize;
    // Requires first < last, since last - 1 names the final group in the span.
    length = static_cast<uint64_t>(index.GroupEndBlock(last - 1) - index.GroupFirstBlock(first)) * kEntrySize;
}

bool ReadGroupEntries(BlockIndex& index, size_t first, size_t last, const uint8_t* data, size_t size,
                      std::string& error) {
    uint64_t offset = 0, length = 0;
    // Checked before GroupEntriesSpan, which would underflow on an empty range.
    if (first >= last || last > index.groups.size()) return Fail(error, "no such group");
    GroupEntriesSpan(index, first, last, offset, length);
    if (size != length) return Fail(error, "group entries of the wrong length");
    // All checked before any is taken: a damaged span leaves the index as it was.
    for (size_t g = first; g < last; ++g) {
        const size_t from = index.GroupFirstBlock(g), to = index.GroupEndBlock(g);
        uint8_t digest[kBlockDigestSize];
        // Each group's slice is located relative to the start of the span that was passed in.
        StrongSum(data + (from - index.GroupFirstBlock(first)) * kEntrySize, (to - from) * kEntrySize, digest);
        if (memcmp(digest, index.entriesDigest[g].data(), kBlockDigestSize) != 0)
            return Fail(error, "group entries differ from the head");
    }
    const uint8_t* at = data;
    // Entries are taken only after every group in the span has matched its digest.
    for (size_t i = index.GroupFirstBlock(first); i < index.GroupEndBlock(last - 1); ++i, at += kEntrySize)
        index.blocks[i] = GetEntry(at);
    for (size_t g = first; g < last; ++g) index.detailed[g] = 1;
    return true;
}

uint32_t ChooseGroupBlocks(uint64_t fileSize, uint32_t blockSize) {
    // A group entry costs 20 bytes in every fetch of the head; a changed group costs 12 bytes per
    // block of it: the sum is least near groups of sqrt(fileSize / (6 * blockSize)) blocks.
    uint32_t groupBlocks = 1;
    // For a 1 GiB file with 4096-byte blocks, doubling stops at 128 blocks per group (256 * 256 *
    // 6 * 4096 exceeds 2^30): 2048 groups, a 40 KiB head. The first test bounds both factors, so
    // the product cannot wrap.
    while (static_cast<uint64_t>(blockSize) * groupBlocks * 2 <= kLargestBlockSize &&
           static_cast<uint64_t>(groupBlocks) * 2 * groupBlocks * 2 * 6 * blockSize <= fileSize)
        groupBlocks *= 2;
    return groupBlocks;
}

void RollingSum::Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        // b_ adds the running a_ after each byte, so earlier bytes count more times; unsigned wrap
        // is harmless because Value keeps only 16 bits of each sum.
        a_ += data[i];
        b_ += a_;
    }
}

void StrongSum(const uint8_t* data, size_t size, uint8_t out[kBlockDigestSize]) {
    // The library picks its fastest code for this processor only once initialised: several times
    // faster than its portable code, with the same digests.
    static const bool initialised = sodium_init() >= 0;
    (void)initialised;
    // The 16-byte output length is a BLAKE2b parameter, so these digests match only digests made
    // the same way, not prefixes of longer outputs.
    uint8_t full[crypto_generichash_blake2b_BYTES_MIN];
    crypto_generichash_blake2b(full, sizeof full, data, size, nullptr, 0);
    memcpy(out, full, kBlockDigestSize);
}

uint32_t ChooseBlockSize(uint64_t fileSize) {
    uint32_t size = kSmallestChosenBlockSize;
    while (size < kLargestBlockSize && fileSize / size > kMostChosenBlocks) size *= 2;
    return size;
}

namespace {

BlockSum SumOf(const std::vector<uint8_t>& data) {
    BlockSum sum;
    RollingSum weak;
    weak.Add(data.data(), data.size());
    sum.weak = weak.Value();
    StrongSum(data.data(), data.size(), sum.strong);
    return sum;
}

}  // namespace

BlockIndexBuilder::BlockIndexBuilder(uint32_t blockSize, uint32_t groupBlocks) {
    index_.blockSize = blockSize;
    index_.groupBlocks = groupBlocks;
    pending_.reserve(blockSize);
}

void BlockIndexBuilder::CloseGroup() {
    // The group is summed over its raw bytes as one long block, so GroupLevel's search can find it
    // whole in an old copy.
    index_.groups.push_back(SumOf(groupPending_));
    groupPending_.clear();
    const size_t g = index_.groups.size() - 1;
    // Its blocks are already pushed, so these entries are byte for byte what SerializeBlockIndex
    // stores for the group and ReadGroupEntries later digests.
    const std::string entries = StoredEntries(index_, index_.GroupFirstBlock(g), index_.GroupEndBlock(g));
    std::array<uint8_t, kBlockDigestSize> digest;
    StrongSum(reinterpret_cast<const uint8_t*>(entries.data()), entries.size(), digest.data());
    index_.entriesDigest.push_back(digest);
    // A built index knows every block entry.
    index_.detailed.push_back(1);
}

void BlockIndexBuilder::CloseBlock() {
    index_.blocks.push_back(SumOf(pending_));
    if (index_.groupBlocks) {
        groupPending_.insert(groupPending_.end(), pending_.begin(), pending_.end());
        if (index_.blocks.size() % index_.groupBlocks == 0) CloseGroup();
    }
    pending_.clear();
}

void BlockIndexBuilder::Add(const uint8_t* data, size_t size) {
    index_.fileSize += size;
    while (size > 0) {
        // With blockSize 4096, 4000 bytes pending and 500 arriving, 96 are taken to close the
        // block and the next pass takes 404.
        const size_t take = std::min<size_t>(size, index_.blockSize - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() == index_.blockSize) CloseBlock();
    }
}

BlockIndex BlockIndexBuilder::Finish() {
    // The partial block goes first so that its bytes join groupPending_ before the last group
    // closes; an empty file yields no blocks and no groups.
    if (!pending_.empty()) CloseBlock();
    if (!groupPending_.empty()) CloseGroup();
    return index_;
}

std::string SerializeBlockIndex(const BlockIndex& index) {
    std::string out(kMagic, sizeof kMagic);
    // The version follows from whether groups are present, which is how ParseCommonHeader tells
    // the two layouts apart.
    PutLE(out, index.groupBlocks ? 2 : 1, 2);
    PutLE(out, kDigestKind, 2);
    PutLE(out, index.blockSize, 4);
    PutLE(out, index.fileSize, 8);
    PutLE(out, index.blocks.size(), 4);
    if (index.groupBlocks) {
        PutLE(out, index.groupBlocks, 4);
        for (size_t g = 0; g < index.groups.size(); ++g) {
            PutEntry(out, index.groups[g]);
            out.append(reinterpret_cast<const char*>(index.entriesDigest[g].data()), kBlockDigestSize);
        }
    }
    out += StoredEntries(index, 0, index.blocks.size());
    return out;
}

bool ParseBlockIndex(const std::string& data, BlockIndex& index, std::string& error) {
    // Starting from an empty index keeps fields from an earlier parse out of the result.
    index = BlockIndex();
    uint64_t count = 0;
    if (!ParseCommonHeader(data, index, count, error)) return false;
    const uint64_t groups = index.groupBlocks ? CeilDiv(count, index.groupBlocks) : 0;
    const uint64_t head = index.groupBlocks ? kGroupedHeaderSize + groups * kGroupEntrySize : kHeaderSize;
    // Compared by division, so a huge count cannot wrap the expected length round.
    if (data.size() < head || (data.size() - head) / kEntrySize != count || (data.size() - head) % kEntrySize != 0)
        return Fail(error, "length does not fit the block count");
    if (index.groupBlocks == 0) {
        index.blocks.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < index.blocks.size(); ++i)
            index.blocks[i] = GetEntry(reinterpret_cast<const uint8_t*>(data.data()) + kHeaderSize + i * kEntrySize);
        return true;
    }
    ReadGroups(data, count, index);
    // With no blocks there are no groups; ReadGroupEntries would refuse the empty range.
    if (index.groups.empty()) return true;
    const size_t entries = static_cast<size_t>(data.size() - head);
    // Every group's entries are checked against its head digest, and all groups end up detailed.
    return ReadGroupEntries(index, 0, index.groups.size(), reinterpret_cast<const uint8_t*>(data.data()) + head,
                            entries, error);
}

bool ParseBlockIndexHead(const std::string& head, BlockIndex& index, std::string& error) {
    index = BlockIndex();
    uint64_t count = 0;
    if (!ParseCommonHeader(head, index, count, error)) return false;
    if (index.groupBlocks == 0) return Fail(error, "no groups in this index");
    const uint64_t groups = CeilDiv(count, index.groupBlocks);
    // ParseCommonHeader has already ensured that a version 2 head is at least kGroupedHeaderSize
    // bytes, so the subtraction cannot wrap.
    if ((head.size() - kGroupedHeaderSize) / kGroupEntrySize != groups ||
        (head.size() - kGroupedHeaderSize) % kGroupEntrySize != 0)
        return Fail(error, "head length does not fit the group count");
    // The entries still to come must fit the bound on the whole index too.
    if (count > (kMaxBlockIndexBytes - head.size()) / kEntrySize) return Fail(error, "size out of bounds");
    // Every group starts undetailed; its block entries arrive later through ReadGroupEntries.
    ReadGroups(head, count, index);
    return true;
}
