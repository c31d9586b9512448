// The stored block index: what the publisher writes is read back, and every damaged field is refused.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "BlockIndex.h"

namespace {

std::string IndexOf(size_t fileSize, uint32_t blockSize, uint32_t groupBlocks = 0) {
    std::vector<uint8_t> data(fileSize);
    std::mt19937 random(5);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    BlockIndexBuilder builder(blockSize, groupBlocks);
    // In uneven pieces: the cut must not depend on how the bytes arrive.
    for (size_t at = 0; at < data.size(); at += 777) builder.Add(data.data() + at, std::min<size_t>(777, data.size() - at));
    return SerializeBlockIndex(builder.Finish());
}

void PutU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(BlockIndex, ReadsBackWhatWasWritten) {
    for (uint32_t groupBlocks : {0u, 4u}) {
        const std::string stored = IndexOf(10000, 1024, groupBlocks);
        BlockIndex index;
        std::string error;
        ASSERT_TRUE(ParseBlockIndex(stored, index, error)) << error;
        EXPECT_EQ(index.blockSize, 1024u);
        EXPECT_EQ(index.fileSize, 10000u);
        ASSERT_EQ(index.blocks.size(), 10u);
        EXPECT_EQ(index.BlockLength(9), 10000u - 9 * 1024);
        EXPECT_EQ(index.groupBlocks, groupBlocks);
        EXPECT_EQ(index.groups.size(), groupBlocks ? 3u : 0u);
        EXPECT_EQ(SerializeBlockIndex(index), stored);
    }
}

TEST(BlockIndex, RefusesEveryDamagedField) {
    // Offsets past the common header: the group size, a group's entry, the block entries after the head.
    const size_t kGroupField = 24, kFirstGroup = 28, kEntries = 28 + 3 * 20;
    struct Case {
        const char* what;
        uint32_t groupBlocks;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"magic", 0, [](std::string& s) { s[0] = 'X'; }},
        {"version", 0, [](std::string& s) { s[4] = 3; }},
        {"digest kind", 0, [](std::string& s) { s[6] = 7; }},
        {"block size not a power of two", 0, [](std::string& s) { PutU32(s, 8, 1000); }},
        {"block size too small", 0, [](std::string& s) { PutU32(s, 8, 512); }},
        {"block size too large", 0, [](std::string& s) { PutU32(s, 8, 8u << 20); }},
        {"file size larger than the blocks", 0, [](std::string& s) { PutU32(s, 12, 20000); }},
        {"file size near the 64-bit limit", 0, [](std::string& s) { for (int i = 12; i < 20; ++i) s[i] = '\xff'; }},
        {"count", 0, [](std::string& s) { PutU32(s, 20, 11); }},
        {"one byte short", 0, [](std::string& s) { s.pop_back(); }},
        {"one byte over", 0, [](std::string& s) { s.push_back('\0'); }},
        {"header cut", 0, [](std::string& s) { s.resize(20); }},
        {"empty", 0, [](std::string& s) { s.clear(); }},
        {"a one-level index called grouped", 0, [](std::string& s) { s[4] = 2; }},
        {"groups: size zero", 4, [=](std::string& s) { PutU32(s, kGroupField, 0); }},
        {"groups: size not a power of two", 4, [=](std::string& s) { PutU32(s, kGroupField, 3); }},
        {"groups: longer than the largest block", 4, [=](std::string& s) { PutU32(s, kGroupField, 8192); }},
        {"groups: other size than the entries", 4, [=](std::string& s) { PutU32(s, kGroupField, 2); }},
        {"groups: an entries digest", 4, [=](std::string& s) { s[kFirstGroup + 12] ^= 1; }},
        {"groups: a block entry", 4, [=](std::string& s) { s[kEntries + 13] ^= 1; }},
        {"groups: header cut", 4, [](std::string& s) { s.resize(26); }},
    };
    for (const Case& c : cases) {
        std::string damaged = IndexOf(10000, 1024, c.groupBlocks);
        c.damage(damaged);
        BlockIndex index;
        std::string error;
        EXPECT_FALSE(ParseBlockIndex(damaged, index, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// An updater may read the head alone and take the block entries of single groups later, each checked
// against the head: what it ends with equals the whole index, and nothing else is taken.
TEST(BlockIndex, HeadFirstThenGroupEntries) {
    const std::string stored = IndexOf(100000, 1024, 8);  // 98 blocks in 13 groups, the last one short
    BlockIndex whole, index;
    std::string error;
    ASSERT_TRUE(ParseBlockIndex(stored, whole, error)) << error;
    const size_t head = static_cast<size_t>(HeadSize(whole));
    EXPECT_EQ(head, 28u + 13 * 20);
    EXPECT_FALSE(ParseBlockIndexHead(stored.substr(0, head - 1), index, error));
    EXPECT_FALSE(ParseBlockIndexHead(stored.substr(0, head + 12), index, error));
    EXPECT_FALSE(ParseBlockIndexHead(IndexOf(100000, 1024), index, error));  // one-level: no head
    ASSERT_TRUE(ParseBlockIndexHead(stored.substr(0, head), index, error)) << error;
    EXPECT_EQ(index.detailed, std::vector<char>(13, 0));
    const auto entries = [&](size_t first, size_t last) {
        uint64_t offset = 0, length = 0;
        GroupEntriesSpan(index, first, last, offset, length);
        return stored.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    };
    const auto read = [&](size_t first, size_t last, std::string data) {
        return ReadGroupEntries(index, first, last, reinterpret_cast<const uint8_t*>(data.data()), data.size(), error);
    };
    EXPECT_EQ(entries(12, 13).size(), 2u * 12);  // the short last group
    std::string damaged = entries(3, 5);
    damaged[100] ^= 1;
    EXPECT_FALSE(read(3, 5, damaged));
    EXPECT_FALSE(read(3, 5, entries(3, 4)));
    EXPECT_FALSE(read(3, 5, entries(4, 6)));
    EXPECT_FALSE(read(13, 14, std::string()));
    EXPECT_EQ(index.detailed, std::vector<char>(13, 0));
    EXPECT_TRUE(read(3, 5, entries(3, 5))) << error;
    EXPECT_TRUE(read(0, 3, entries(0, 3))) << error;
    EXPECT_TRUE(read(5, 13, entries(5, 13))) << error;
    EXPECT_EQ(index.detailed, std::vector<char>(13, 1));
    EXPECT_EQ(SerializeBlockIndex(index), stored);
}

// An index costs every player who updates the file: the head an updater fetches first stays near
// the square root of the file's size, the whole index under 1 % of the file and within what a reader
// accepts, from the publisher's threshold up to files of terabytes.
TEST(BlockIndex, ChosenSizesKeepTheIndexSmall) {
    for (uint64_t size = 1 << 20; size <= (1ull << 42); size = size * 3 + 12345) {
        const uint64_t blockSize = ChooseBlockSize(size);
        const uint64_t groupBlocks = ChooseGroupBlocks(size, static_cast<uint32_t>(blockSize));
        const uint64_t blocks = (size + blockSize - 1) / blockSize;
        const uint64_t groups = (blocks + groupBlocks - 1) / groupBlocks;
        const uint64_t head = 28 + groups * 20;
        const uint64_t indexBytes = head + blocks * (4 + kBlockDigestSize);
        EXPECT_LE(indexBytes * 100, size) << size;
        EXPECT_LE(indexBytes, kMaxBlockIndexBytes) << size;
        EXPECT_TRUE(blockSize >= kSmallestBlockSize && blockSize <= kLargestBlockSize) << size;
        EXPECT_TRUE(groupBlocks >= 1 && (groupBlocks & (groupBlocks - 1)) == 0 && groupBlocks * blockSize <= kLargestBlockSize)
            << size;
        if (size <= (16ull << 30)) {
            EXPECT_EQ(blockSize, 4096u) << size;
            // A 100 MiB file's head is under 16 KiB, a 1 GiB file's under 56 KiB.
            EXPECT_LE(head * head, 3 * size) << size;
        }
    }
}

}  // namespace
