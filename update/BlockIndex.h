// A file's block index: the file cut into fixed-size blocks, each with a weak checksum that can be
// rolled along a byte at a time (to find the block again at any offset of an old copy) and a strong
// digest (to be sure it is the block). The publisher writes it beside a large file; the updater
// reads it from the mirror, so everything in it is checked as untrusted input.
// Built for the updater and natively for the publisher's index tool: both must agree to the byte.
#pragma once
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
constexpr uint16_t kBlockIndexVersion = 1;

struct BlockSum {
    uint32_t weak = 0;
    uint8_t strong[kBlockDigestSize] = {};
};

struct BlockIndex {
    uint32_t blockSize = 0;
    uint64_t fileSize = 0;
    std::vector<BlockSum> blocks;  // the last one may be shorter than blockSize

    uint64_t BlockOffset(size_t i) const { return static_cast<uint64_t>(i) * blockSize; }
    uint32_t BlockLength(size_t i) const;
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

// Balances the index (one entry per block) against what an edit costs (a whole block): about the
// square root of twice the file size, as a power of two within the bounds. Never below 4 KiB, which
// keeps an index under 1 % of its file.
constexpr uint32_t kSmallestChosenBlockSize = 4096;
uint32_t ChooseBlockSize(uint64_t fileSize);

// Feeds a file's bytes in pieces of any size and collects its index.
class BlockIndexBuilder {
public:
    explicit BlockIndexBuilder(uint32_t blockSize);
    void Add(const uint8_t* data, size_t size);
    BlockIndex Finish();

private:
    void CloseBlock();
    BlockIndex index_;
    std::vector<uint8_t> pending_;
};

// The stored form (little-endian): "KVBI", u16 version, u16 digest kind, u32 block size, u64 file
// size, u32 block count, then per block u32 weak sum and the strong digest.
std::string SerializeBlockIndex(const BlockIndex& index);
// Checks every field: magic, version, digest kind, block size, the count against the file size,
// the exact length. error names the first fault.
bool ParseBlockIndex(const std::string& data, BlockIndex& index, std::string& error);
