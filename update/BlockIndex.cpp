/*
 * Builds, serializes and checks block indexes. BlockIndexBuilder cuts the bytes it is fed into
 * blockSize pieces and records a RollingSum value and an 8-byte StrongSum for each.
 * SerializeBlockIndex writes the result in the fixed little-endian layout. ParseBlockIndex reads
 * it back only after the header fields, the block count and the total length agree.
 */
#include "BlockIndex.h"

#include <sodium/crypto_generichash_blake2b.h>

#include <algorithm>
#include <cstring>

namespace {

const char kMagic[4] = {'K', 'V', 'B', 'I'};
const uint16_t kDigestKind = 1;  // rolling sum + BLAKE2b cut to 8 bytes
// The header is 24 bytes and each block entry 12, so an index of 3 blocks is 60 bytes long.
const size_t kHeaderSize = 4 + 2 + 2 + 4 + 8 + 4;
const size_t kEntrySize = 4 + kBlockDigestSize;

void PutLE(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetLE(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}

bool ValidBlockSize(uint64_t size) {
    return size >= kSmallestBlockSize && size <= kLargestBlockSize && (size & (size - 1)) == 0;
}

}  // namespace

// Blocks past the end have length 0; for a 10000-byte file of 4096-byte blocks, block 2 starts at
// 8192 and is 1808 bytes.
uint32_t BlockIndex::BlockLength(size_t i) const {
    const uint64_t offset = BlockOffset(i);
    if (offset >= fileSize) return 0;
    const uint64_t rest = fileSize - offset;
    return rest < blockSize ? static_cast<uint32_t>(rest) : blockSize;
}

void RollingSum::Add(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        a_ += data[i];
        b_ += a_;
    }
}

void StrongSum(const uint8_t* data, size_t size, uint8_t out[kBlockDigestSize]) {
    uint8_t full[crypto_generichash_blake2b_BYTES_MIN];
    // BLAKE2b's output length is part of the hash, so the 8 bytes are cut from an unkeyed 16-byte
    // digest, not from a longer one; publisher and updater must hash the same way.
    crypto_generichash_blake2b(full, sizeof full, data, size, nullptr, 0);
    memcpy(out, full, kBlockDigestSize);
}

uint32_t ChooseBlockSize(uint64_t fileSize) {
    uint32_t size = kSmallestChosenBlockSize;
    while (size < kLargestBlockSize && static_cast<uint64_t>(size) * 2 * size * 2 <= 2 * fileSize) size *= 2;
    return size;
}

BlockIndexBuilder::BlockIndexBuilder(uint32_t blockSize) {
    index_.blockSize = blockSize;
    pending_.reserve(blockSize);
}

void BlockIndexBuilder::CloseBlock() {
    BlockSum sum;
    RollingSum weak;
    weak.Add(pending_.data(), pending_.size());
    sum.weak = weak.Value();
    StrongSum(pending_.data(), pending_.size(), sum.strong);
    index_.blocks.push_back(sum);
    pending_.clear();
}

// Input may straddle block boundaries: with 4096-byte blocks, one Add of 5000 bytes closes one
// block and leaves 904 bytes pending.
void BlockIndexBuilder::Add(const uint8_t* data, size_t size) {
    index_.fileSize += size;
    while (size > 0) {
        const size_t take = std::min<size_t>(size, index_.blockSize - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() == index_.blockSize) CloseBlock();
    }
}

BlockIndex BlockIndexBuilder::Finish() {
    // The short last block is closed here; an empty file ends with no blocks, which
    // ParseBlockIndex expects for file size 0.
    if (!pending_.empty()) CloseBlock();
    return index_;
}

std::string SerializeBlockIndex(const BlockIndex& index) {
    std::string out(kMagic, sizeof kMagic);
    PutLE(out, kBlockIndexVersion, 2);
    PutLE(out, kDigestKind, 2);
    PutLE(out, index.blockSize, 4);
    PutLE(out, index.fileSize, 8);
    PutLE(out, index.blocks.size(), 4);
    for (const BlockSum& b : index.blocks) {
        PutLE(out, b.weak, 4);
        out.append(reinterpret_cast<const char*>(b.strong), kBlockDigestSize);
    }
    return out;
}

bool ParseBlockIndex(const std::string& data, BlockIndex& index, std::string& error) {
    // index is reset first, so a failed parse leaves it empty.
    index = BlockIndex();
    if (data.size() < kHeaderSize || data.size() > kMaxBlockIndexBytes) return error = "size out of bounds", false;
    if (memcmp(data.data(), kMagic, sizeof kMagic) != 0) return error = "not a block index", false;
    if (GetLE(data, 4, 2) != kBlockIndexVersion) return error = "unknown version", false;
    if (GetLE(data, 6, 2) != kDigestKind) return error = "unknown digest kind", false;
    const uint64_t blockSize = GetLE(data, 8, 4);
    if (!ValidBlockSize(blockSize)) return error = "block size out of bounds", false;
    const uint64_t fileSize = GetLE(data, 12, 8);
    const uint64_t count = GetLE(data, 20, 4);
    // Compared without multiplying, so a huge file size cannot wrap the expected count round.
    const uint64_t expected = fileSize / blockSize + (fileSize % blockSize != 0 ? 1 : 0);
    if (count != expected) return error = "block count does not fit the file size", false;
    // The exact-length test runs before the resize and ties count to the bytes actually present,
    // at most 64 MiB, so the vector is never asked for more entries than data holds.
    if ((data.size() - kHeaderSize) / kEntrySize != count || (data.size() - kHeaderSize) % kEntrySize != 0)
        return error = "length does not fit the block count", false;
    index.blockSize = static_cast<uint32_t>(blockSize);
    index.fileSize = fileSize;
    index.blocks.resize(static_cast<size_t>(count));
    size_t at = kHeaderSize;
    for (BlockSum& b : index.blocks) {
        b.weak = static_cast<uint32_t>(GetLE(data, at, 4));
        memcpy(b.strong, data.data() + at + 4, kBlockDigestSize);
        at += kEntrySize;
    }
    return true;
}
