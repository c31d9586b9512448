// A file's block index: the file cut into fixed-size blocks, each with a weak checksum that can be
// rolled along a byte at a time (to find the block again at any offset of an old copy) and a strong
// digest (to be sure it is the block). The publisher writes it beside a large file; the updater
// reads it from the mirror, so everything in it is checked as untrusted input.
// Built for the updater and natively for the publisher's index tool: both must agree to the byte.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Eight bytes of BLAKE2b beside the 32-bit weak sum: a false match among honest blocks is beyond
// reach, the whole file is still checked by its own digest, and the index stays small.
constexpr size_t kBlockDigestSize = 8;
constexpr uint32_t kSmallestBlockSize = 1024;
constexpr uint32_t kLargestBlockSize = 4u << 20;
// An index larger than this is refused unread (it would describe a file of terabytes).
constexpr uint64_t kMaxBlockIndexBytes = 64ull << 20;

struct BlockSum {
    uint32_t weak = 0;
    uint8_t strong[kBlockDigestSize] = {};
};

struct BlockIndex {
    uint32_t blockSize = 0;
    uint64_t fileSize = 0;
    std::vector<BlockSum> blocks;  // the last one may be shorter than blockSize

    // Groups of groupBlocks consecutive blocks, each summed as one long block (0: no groups). A
    // group's block entries may still be unknown (read from the head alone); detailed tells which are.
    uint32_t groupBlocks = 0;
    std::vector<BlockSum> groups;
    std::vector<std::array<uint8_t, kBlockDigestSize>> entriesDigest;  // per group, of its stored entries
    std::vector<char> detailed;                                        // per group

    uint64_t BlockOffset(size_t i) const { return static_cast<uint64_t>(i) * blockSize; }
    uint32_t BlockLength(size_t i) const;
    // Whether block i's own entry is known: always without groups.
    bool BlockKnown(size_t i) const { return groupBlocks == 0 || detailed[i / groupBlocks] != 0; }
    // The groups seen as one-level index of long blocks, for the search of whole groups.
    BlockIndex GroupLevel() const;
    // Blocks [first, last) of group g.
    size_t GroupFirstBlock(size_t g) const { return g * groupBlocks; }
    size_t GroupEndBlock(size_t g) const;
    // The bytes of group g (the last one may be shorter).
    uint64_t GroupLength(size_t g) const;
};

// The rsync-style checksum: two 16-bit sums, the second weighting each byte by its distance from the end.
class RollingSum {
public:
    void Reset() { a_ = b_ = 0; }
    void Add(const uint8_t* data, size_t size);
    // Slides a window of length bytes one byte on: out leaves at the front, in enters at the back.
    void Roll(uint8_t out, uint8_t in, uint32_t length) {
        a_ += static_cast<uint32_t>(in) - out;
        b_ += a_ - length * static_cast<uint32_t>(out);
    }
    uint32_t Value() const { return (a_ & 0xffff) | (b_ << 16); }

private:
    uint32_t a_ = 0;
    uint32_t b_ = 0;
};

// BLAKE2b (16 bytes, its shortest) cut to kBlockDigestSize bytes.
void StrongSum(const uint8_t* data, size_t size, uint8_t out[kBlockDigestSize]);

// Small blocks keep what an edit costs small: their entries are fetched only for the groups an old
// copy lacks. 4 KiB, larger only where the entries of a file of many GiB would not fit an index.
constexpr uint32_t kSmallestChosenBlockSize = 4096;
constexpr uint64_t kMostChosenBlocks = 2u << 20;
uint32_t ChooseBlockSize(uint64_t fileSize);

// Blocks per group: the head (an entry per group) balanced against the block entries fetched for each
// group that changed, so the head of a 1 GiB file stays a few dozen KiB. A power of two; groups never
// longer than kLargestBlockSize.
uint32_t ChooseGroupBlocks(uint64_t fileSize, uint32_t blockSize);

// Feeds a file's bytes in pieces of any size and collects its index. groupBlocks 0 makes a
// one-level (version 1) index.
class BlockIndexBuilder {
public:
    BlockIndexBuilder(uint32_t blockSize, uint32_t groupBlocks = 0);
    void Add(const uint8_t* data, size_t size);
    BlockIndex Finish();

private:
    void CloseBlock();
    void CloseGroup();
    BlockIndex index_;
    std::vector<uint8_t> pending_;       // the current block
    std::vector<uint8_t> groupPending_;  // the current group
};

// The stored form (little-endian): "KVBI", u16 version, u16 digest kind, u32 block size, u64 file
// size, u32 block count; version 2 then u32 blocks per group and, per group, u32 weak sum, the
// strong digest and the digest of the group's stored block entries (this much is the head); then
// per block u32 weak sum and the strong digest.
std::string SerializeBlockIndex(const BlockIndex& index);
// Checks every field: magic, version, digest kind, block size, the count against the file size,
// the exact length, each group's entries against their digest. error names the first fault.
bool ParseBlockIndex(const std::string& data, BlockIndex& index, std::string& error);

// The head alone (version 2, exactly HeadSize bytes): groups known, no group detailed yet.
bool ParseBlockIndexHead(const std::string& head, BlockIndex& index, std::string& error);
uint64_t HeadSize(const BlockIndex& index);
// Where the stored entries of groups [first, last) sit in the index file.
void GroupEntriesSpan(const BlockIndex& index, size_t first, size_t last, uint64_t& offset, uint64_t& length);
// Takes the stored entries of groups [first, last), each checked against its digest from the head.
bool ReadGroupEntries(BlockIndex& index, size_t first, size_t last, const uint8_t* data, size_t size,
                      std::string& error);
