// A new file is rebuilt byte for byte from an old copy and the ranges it lacks, whatever the edit;
// what is fetched stays near what changed, and a damaged range stops the assembly.
#include <gtest/gtest.h>

#include <random>

#include "BlockMatch.h"
#include "DeltaAssembly.h"
#include "memory_file.h"

namespace {

const uint32_t kBlock = 1024;

Bytes Random(size_t size, unsigned seed) {
    Bytes b(size);
    std::mt19937 random(seed);
    for (uint8_t& v : b) v = static_cast<uint8_t>(random());
    return b;
}

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

BlockIndex IndexOf(const Bytes& file) {
    BlockIndexBuilder builder(kBlock);
    builder.Add(file.data(), file.size());
    return builder.Finish();
}

struct Outcome {
    bool ok;
    Bytes built;
    uint64_t fetched;
    uint64_t planned;
};

Outcome Rebuild(const Bytes& oldBytes, const BlockIndex& index, RangeFetcher& fetcher) {
    MemoryFile old(oldBytes), staging;
    DeltaPlan plan;
    EXPECT_TRUE(FindOldBlocks(index, old, plan));
    uint64_t fetched = 0;
    Bytes inOrder;
    std::string error;
    const bool ok = AssembleDelta(
        index, plan, old, staging, fetcher, [&](uint64_t now, uint64_t) { fetched = now; },
        [&](const uint8_t* data, size_t size) { inOrder.insert(inOrder.end(), data, data + size); }, error);
    // What the digests were fed is the file itself, byte for byte.
    EXPECT_TRUE(!ok || inOrder == staging.bytes);
    return {ok, staging.bytes, fetched, plan.missingBytes};
}

const Bytes kOld = Random(200 * kBlock + 300, 1);

Bytes ScatteredEdits() {
    Bytes b = kOld;
    for (size_t at : {500, 40000, 90001, 150000, 204000})
        for (size_t i = 0; i < 100; ++i) b[at + i] ^= 0x5a;
    return b;
}

TEST(DeltaAssembly, RebuildsEveryKindOfChangeByteForByte) {
    struct Case {
        const char* what;
        Bytes old;
        Bytes next;
        uint64_t maxFetched;
    } cases[] = {
        // Each 100-byte edit costs at most the two blocks it may straddle.
        {"scattered edits", kOld, ScatteredEdits(), 5 * 2 * kBlock},
        // Everything after the insertion has moved by an amount that is no multiple of the block size.
        {"insertion near the front", kOld, Join(Join(Slice(kOld, 0, 3000), Random(5000, 2)), Slice(kOld, 3000, kOld.size())),
         5000 + 2 * kBlock},
        // Only the first block is new; the short last block is the old file's unchanged tail.
        {"prepended", kOld, Join(Random(1000, 6), kOld), kBlock},
        {"append", kOld, Join(kOld, Random(20000, 3)), 20000 + 2 * kBlock},
        {"entirely new content", kOld, Random(kOld.size(), 4), kOld.size()},
        {"empty old file", Bytes(), Random(10 * kBlock, 5), 10 * kBlock},
        {"old longer than new", kOld, Slice(kOld, 7000, 107000), 2 * kBlock},
        {"new smaller than one block", kOld, Slice(kOld, 10, 500), 500},
        {"identical", kOld, kOld, 0},
        {"deletion", kOld, Join(Slice(kOld, 0, 50000), Slice(kOld, 61111, kOld.size())), 2 * kBlock},
        {"repeated blocks", Bytes(8 * kBlock, 7), Bytes(30 * kBlock, 7), 0},
    };
    for (const Case& c : cases) {
        MemoryFetcher fetcher(c.next);
        const Outcome out = Rebuild(c.old, IndexOf(c.next), fetcher);
        EXPECT_TRUE(out.ok) << c.what;
        EXPECT_TRUE(out.built == c.next) << c.what;
        EXPECT_EQ(out.fetched, fetcher.bytes) << c.what;
        EXPECT_EQ(out.planned, fetcher.bytes) << c.what;
        EXPECT_LE(fetcher.bytes, c.maxFetched) << c.what;
    }
}

TEST(DeltaAssembly, NeighbouringMissingBlocksAreFetchedInOneRequest) {
    Bytes next = kOld;
    for (size_t i = 10 * kBlock; i < 20 * kBlock; ++i) next[i] ^= 1;
    for (size_t i = 100 * kBlock; i < 101 * kBlock; ++i) next[i] ^= 1;
    MemoryFetcher fetcher(next);
    const Outcome out = Rebuild(kOld, IndexOf(next), fetcher);
    EXPECT_TRUE(out.ok && out.built == next);
    EXPECT_EQ(fetcher.requests, 2);
    EXPECT_EQ(fetcher.bytes, 11u * kBlock);
}

// A fetcher that damages what it serves: one byte flipped, one byte too many, one byte short.
class DamagingFetcher : public MemoryFetcher {
public:
    DamagingFetcher(const Bytes& file, int kind) : MemoryFetcher(file), kind_(kind) {}
    bool Fetch(const ByteRange& range, const RangeSink& sink) override {
        Bytes body = Slice(file, static_cast<size_t>(range.offset), static_cast<size_t>(range.offset + range.length));
        if (kind_ == 0) body[body.size() / 2] ^= 1;
        if (kind_ == 1) body.push_back(0);
        if (kind_ == 2) body.pop_back();
        return sink(body.data(), body.size());
    }

private:
    int kind_;
};

TEST(DeltaAssembly, DamagedRangesFail) {
    const Bytes next = ScatteredEdits();
    for (int kind = 0; kind < 3; ++kind) {
        DamagingFetcher fetcher(next, kind);
        EXPECT_FALSE(Rebuild(kOld, IndexOf(next), fetcher).ok) << kind;
    }
}

}  // namespace
