// The stored block index: what the publisher writes is read back, and every damaged field is refused.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "BlockIndex.h"

namespace {

std::string IndexOf(size_t fileSize, uint32_t blockSize) {
    std::vector<uint8_t> data(fileSize);
    std::mt19937 random(5);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    BlockIndexBuilder builder(blockSize);
    // In uneven pieces: the cut must not depend on how the bytes arrive.
    for (size_t at = 0; at < data.size(); at += 777) builder.Add(data.data() + at, std::min<size_t>(777, data.size() - at));
    return SerializeBlockIndex(builder.Finish());
}

void PutU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(BlockIndex, ReadsBackWhatWasWritten) {
    const std::string stored = IndexOf(10000, 1024);
    BlockIndex index;
    std::string error;
    ASSERT_TRUE(ParseBlockIndex(stored, index, error)) << error;
    EXPECT_EQ(index.blockSize, 1024u);
    EXPECT_EQ(index.fileSize, 10000u);
    ASSERT_EQ(index.blocks.size(), 10u);
    EXPECT_EQ(index.BlockLength(9), 10000u - 9 * 1024);
    EXPECT_EQ(SerializeBlockIndex(index), stored);
}

TEST(BlockIndex, RefusesEveryDamagedField) {
    const std::string good = IndexOf(10000, 1024);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"magic", [](std::string& s) { s[0] = 'X'; }},
        {"version", [](std::string& s) { s[4] = 2; }},
        {"digest kind", [](std::string& s) { s[6] = 7; }},
        {"block size not a power of two", [](std::string& s) { PutU32(s, 8, 1000); }},
        {"block size too small", [](std::string& s) { PutU32(s, 8, 512); }},
        {"block size too large", [](std::string& s) { PutU32(s, 8, 8u << 20); }},
        {"file size larger than the blocks", [](std::string& s) { PutU32(s, 12, 20000); }},
        {"file size near the 64-bit limit", [](std::string& s) { for (int i = 12; i < 20; ++i) s[i] = '\xff'; }},
        {"count", [](std::string& s) { PutU32(s, 20, 11); }},
        {"one byte short", [](std::string& s) { s.pop_back(); }},
        {"one byte over", [](std::string& s) { s.push_back('\0'); }},
        {"header cut", [](std::string& s) { s.resize(20); }},
        {"empty", [](std::string& s) { s.clear(); }},
    };
    for (const Case& c : cases) {
        std::string damaged = good;
        c.damage(damaged);
        BlockIndex index;
        std::string error;
        EXPECT_FALSE(ParseBlockIndex(damaged, index, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// An index costs every player who updates the file: it stays under 1 % of the file, and within
// what a reader accepts, from the publisher's threshold up to files of terabytes.
TEST(BlockIndex, ChosenBlockSizeKeepsTheIndexSmall) {
    for (uint64_t size = 1 << 20; size <= (1ull << 42); size = size * 3 + 12345) {
        const uint64_t blockSize = ChooseBlockSize(size);
        const uint64_t blocks = (size + blockSize - 1) / blockSize;
        const uint64_t indexBytes = 24 + blocks * (4 + kBlockDigestSize);
        EXPECT_LE(indexBytes * 100, size) << size;
        EXPECT_LE(indexBytes, kMaxBlockIndexBytes) << size;
        EXPECT_TRUE(blockSize >= kSmallestBlockSize && blockSize <= kLargestBlockSize) << size;
    }
}

}  // namespace
