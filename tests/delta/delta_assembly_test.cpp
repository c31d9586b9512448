// A new file is rebuilt byte for byte from an old copy and the ranges it lacks, whatever the edit;
// what is fetched stays near what changed, and a damaged range stops the assembly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "BlockMatch.h"
#include "DeltaAssembly.h"
#include "ThreadStart.h"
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

// groupBlocks 0: one level. Else the index as an updater holds it after fetching the head alone.
BlockIndex IndexOf(const Bytes& file, uint32_t groupBlocks = 0) {
    BlockIndexBuilder builder(kBlock, groupBlocks);
    builder.Add(file.data(), file.size());
    BlockIndex index = builder.Finish();
    if (groupBlocks) index.detailed.assign(index.groups.size(), 0);
    return index;
}

struct Outcome {
    bool ok;
    Bytes built;
    uint64_t fetched;
    uint64_t planned;
    size_t detailedGroups;  // whose block entries the search asked for
    std::string error;
};

Outcome Rebuild(const Bytes& oldBytes, BlockIndex index, const std::vector<RangeFetcher*>& fetchers) {
    MemoryFile old(oldBytes), staging;
    DeltaPlan plan;
    // The block entries come from the stored index, checked against the head as from a mirror.
    const std::string stored = SerializeBlockIndex(index);
    EXPECT_TRUE(FindOldBlocksByGroups(index, old, StoredIndexDetail(index, stored, nullptr), plan));
    const size_t detailed = static_cast<size_t>(std::count(index.detailed.begin(), index.detailed.end(), 1));
    uint64_t fetched = 0;
    Bytes inOrder;
    std::string error;
    const bool ok = AssembleDelta(
        index, plan, old, staging, fetchers, [&](uint64_t now, uint64_t) { fetched = now; },
        [&](const uint8_t* data, size_t size) { inOrder.insert(inOrder.end(), data, data + size); }, error);
    // What the digests were fed is the file itself, byte for byte.
    EXPECT_TRUE(!ok || inOrder == staging.bytes);
    return {ok, staging.bytes, fetched, plan.missingBytes, detailed, error};
}

Outcome Rebuild(const Bytes& oldBytes, BlockIndex index, RangeFetcher& fetcher) {
    return Rebuild(oldBytes, std::move(index), std::vector<RangeFetcher*>{&fetcher});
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
    for (uint32_t groupBlocks : {0u, 4u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(groupBlocks ? "grouped index" : "one-level index");
            MemoryFetcher fetcher(c.next);
            const Outcome out = Rebuild(c.old, IndexOf(c.next, groupBlocks), fetcher);
            EXPECT_TRUE(out.ok) << c.what;
            EXPECT_TRUE(out.built == c.next) << c.what;
            EXPECT_EQ(out.fetched, fetcher.bytes) << c.what;
            EXPECT_EQ(out.planned, fetcher.bytes) << c.what;
            EXPECT_LE(fetcher.bytes, c.maxFetched) << c.what;
        }
    }
}

// An old copy of many MiB is searched in slices, side by side: a block that straddles a slice's edge
// is still found, and an insertion costs no more than in a small file.
TEST(DeltaAssembly, LargeOldCopiesAreSearchedInSlices) {
    const Bytes big = Random(50u << 20, 21);
    const Bytes next = Join(Join(Slice(big, 0, 5u << 20), Random(1000, 22)), Slice(big, 5u << 20, big.size()));
    for (uint32_t groupBlocks : {0u, 64u}) {
        MemoryFetcher fetcher(next);
        const Outcome out = Rebuild(big, IndexOf(next, groupBlocks), fetcher);
        EXPECT_TRUE(out.ok && out.built == next) << groupBlocks;
        EXPECT_LE(fetcher.bytes, 1000 + 2 * kBlock) << groupBlocks;
    }
}

// Block entries are fetched for the groups where they pay: the ends of a changed run, and the inside
// of a run only when its ends show the old copy reaching into it.
TEST(DeltaAssembly, GroupedIndexAsksForBlockEntriesWhereTheyPay) {
    Bytes everyGroupEdited = kOld;
    for (size_t at = 2000; at < everyGroupEdited.size(); at += 4 * kBlock) everyGroupEdited[at] ^= 1;
    struct Case {
        const char* what;
        Bytes next;
        size_t detailedGroups;
        uint64_t fetched;
    } cases[] = {
        {"appended run of new groups", Join(Slice(kOld, 0, 200 * kBlock), Random(40 * kBlock, 8)), 2, 40 * kBlock},
        {"a byte changed in every group", everyGroupEdited, 50, 50 * kBlock},
        {"entirely new content", Random(kOld.size(), 4), 2, kOld.size()},
        {"identical", kOld, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryFetcher fetcher(c.next);
        const Outcome out = Rebuild(kOld, IndexOf(c.next, 4), fetcher);
        EXPECT_TRUE(out.ok && out.built == c.next) << c.what;
        EXPECT_EQ(out.detailedGroups, c.detailedGroups) << c.what;
        EXPECT_EQ(fetcher.bytes, c.fetched) << c.what;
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

// Ranges fetched side by side, each fetcher on its own thread, still make the file byte for byte,
// and one failing fetcher stops the whole assembly (without hanging on the others).
TEST(DeltaAssembly, SeveralFetchersAtOnce) {
    Bytes next = ScatteredEdits();
    next = Join(next, Random(30 * kBlock, 12));
    for (uint32_t groupBlocks : {0u, 4u}) {
        MemoryFetcher alone(next), a(next), b(next), c(next);
        ASSERT_TRUE(Rebuild(kOld, IndexOf(next, groupBlocks), alone).ok);
        ASSERT_GE(alone.requests, 4);
        const Outcome out = Rebuild(kOld, IndexOf(next, groupBlocks), {&a, &b, &c});
        EXPECT_TRUE(out.ok && out.built == next) << groupBlocks;
        EXPECT_EQ(a.bytes + b.bytes + c.bytes, out.planned) << groupBlocks;
        EXPECT_EQ(out.fetched, out.planned) << groupBlocks;
        EXPECT_EQ(a.requests + b.requests + c.requests, alone.requests) << groupBlocks;
    }
    EXPECT_FALSE(Rebuild(kOld, IndexOf(next), std::vector<RangeFetcher*>()).ok);  // nothing to fetch with
}

// An archive whose parts sit between long runs of zeros: every zero block of the index has the same
// sums, and the old copy holds such a block wherever its own padding runs. Work is counted, not
// timed: each block is placed once per search, however many blocks are alike.
TEST(DeltaAssembly, BlocksAlikeAreWalkedOncePerSearch) {
    const auto archive = [](unsigned seed) {
        Bytes out;
        for (unsigned part = 0; part < 32; ++part) out = Join(Join(out, Random(16 * kBlock, seed + part)), Bytes(48 * kBlock, 0));
        return out;
    };
    const Bytes old = archive(100);
    Bytes oneEdited = old;
    oneEdited[5 * 64 * kBlock + 7] ^= 1;
    const struct {
        const char* what;
        Bytes next;
        uint64_t maxFetched;
    } cases[] = {
        {"same padding, every part new", archive(200), 32 * 16 * kBlock},
        {"one part edited", oneEdited, kBlock},
        {"identical", old, 0},
    };
    for (uint32_t groupBlocks : {0u, 4u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (groupBlocks ? ", grouped index" : ", one-level index"));
            BlockSearchWork work;
            g_blockSearchWork = &work;
            MemoryFetcher fetcher(c.next);
            const Outcome out = Rebuild(old, IndexOf(c.next, groupBlocks), fetcher);
            g_blockSearchWork = nullptr;
            EXPECT_TRUE(out.ok && out.built == c.next);
            EXPECT_LE(fetcher.bytes, c.maxFetched);
            // A search of whole groups and at most two of blocks, each in one slice at this size.
            const uint64_t blocks = c.next.size() / kBlock;
            EXPECT_LE(work.blocksWalked, 3 * blocks);
            EXPECT_LE(work.strongDigests, 3 * (old.size() / kBlock) + 3 * 1024);
        }
    }
}

// Thread starts fail while it lives, after the first `allowed`, as in a process out of address space.
class ThreadStartsRefused {
public:
    explicit ThreadStartsRefused(int allowed) {
        allowed_ = allowed;
        refused_ = 0;
        g_threadStartRefusal = [] { return allowed_-- <= 0 && (++refused_, true); };
    }
    ~ThreadStartsRefused() { g_threadStartRefusal = nullptr; }
    int Refused() const { return refused_; }

private:
    static std::atomic<int> allowed_, refused_;
};
std::atomic<int> ThreadStartsRefused::allowed_, ThreadStartsRefused::refused_;

// Without the threads it would like, the search of a large old copy and the fetching of ranges go on
// with those it got, down to the calling thread alone, and make the same file.
TEST(DeltaAssembly, RefusedThreadStartsLeaveFewerThreadsAtWork) {
    const Bytes big = Random(40u << 20, 31);  // searched in more than one slice
    Bytes next = big;
    for (size_t at = 1u << 20; at < next.size(); at += 5u << 20) next[at] ^= 1;
    MemoryFetcher alone(next);
    const Outcome withThreads = Rebuild(big, IndexOf(next), alone);
    ASSERT_TRUE(withThreads.ok);
    // None at all; then one for the search and none for the ranges; then one for each.
    for (int allowed : {0, 1, 2}) {
        SCOPED_TRACE("thread starts allowed: " + std::to_string(allowed));
        MemoryFetcher a(next), b(next), c(next);
        ThreadStartsRefused refusal(allowed);
        const Outcome out = Rebuild(big, IndexOf(next), {&a, &b, &c});
        EXPECT_GT(refusal.Refused(), 0);
        EXPECT_TRUE(out.ok && out.built == next);
        EXPECT_EQ(out.planned, withThreads.planned);
        EXPECT_EQ(a.bytes + b.bytes + c.bytes, out.planned);
    }
}

// A fetcher that damages what it serves: one byte flipped, one byte too many, one byte short.
class DamagingFetcher : public MemoryFetcher {
public:
    DamagingFetcher(const Bytes& file, int kind) : MemoryFetcher(file), kind_(kind) {}
    bool Fetch(const ByteRange& range, const RangeSink& sink) override {
        called = true;
        Bytes body = Slice(file, static_cast<size_t>(range.offset), static_cast<size_t>(range.offset + range.length));
        if (kind_ == 0) body[body.size() / 2] ^= 1;
        if (kind_ == 1) body.push_back(0);
        if (kind_ == 2) body.pop_back();
        return sink(body.data(), body.size());
    }

    std::atomic<bool> called{false};

private:
    int kind_;
};

// Serves nothing until the damaging fetcher has had a range: so it surely gets one.
class WaitingFetcher : public MemoryFetcher {
public:
    WaitingFetcher(const Bytes& file, const std::atomic<bool>& go) : MemoryFetcher(file), go_(go) {}
    bool Fetch(const ByteRange& range, const RangeSink& sink) override {
        for (int i = 0; i < 500 && !go_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return MemoryFetcher::Fetch(range, sink);
    }

private:
    const std::atomic<bool>& go_;
};

// A range cut short is asked for again from its first unchecked block (twice at most); progress
// counts checked bytes only, so it ends at the planned total and never runs past it.
TEST(DeltaAssembly, CutRangesAreAskedForTheRest) {
    const Bytes next = Join(kOld, Random(40 * kBlock + 100, 8));
    for (uint32_t groupBlocks : {0u, 4u}) {
        CuttingFetcher twice(next, 2);
        const Outcome out = Rebuild(kOld, IndexOf(next, groupBlocks), twice);
        EXPECT_TRUE(out.ok && out.built == next) << groupBlocks;
        ASSERT_EQ(twice.asked.size(), 3u) << groupBlocks;
        EXPECT_GT(twice.asked[1].offset, twice.asked[0].offset) << groupBlocks;
        EXPECT_EQ(twice.asked[1].offset + twice.asked[1].length, twice.asked[0].offset + twice.asked[0].length);
        EXPECT_EQ(out.fetched, out.planned) << groupBlocks;
        EXPECT_GT(twice.bytes, out.planned) << groupBlocks;  // the cut blocks' bytes came twice

        CuttingFetcher always(next, 100);
        EXPECT_FALSE(Rebuild(kOld, IndexOf(next, groupBlocks), always).ok) << groupBlocks;
        EXPECT_EQ(always.asked.size(), 3u) << groupBlocks;

        // Cut before its first block was whole: no progress, so asking again would only repeat it.
        for (size_t served : {size_t{1}, size_t{kBlock - 1}}) {
            CuttingFetcher early(next, 100, served);
            EXPECT_FALSE(Rebuild(kOld, IndexOf(next, groupBlocks), early).ok) << groupBlocks << " " << served;
            EXPECT_EQ(early.asked.size(), 1u) << groupBlocks << " " << served;
        }
    }
}

// The error names what the damaged range did, not what the ranges it stopped saw.
TEST(DeltaAssembly, DamagedRangesFail) {
    const Bytes next = ScatteredEdits();
    const Bytes newGroups = Join(kOld, Random(40 * kBlock, 8));  // fetched as whole groups
    const char* const cause[] = {"differ from the index's digest", "beyond the blocks asked for", "cut short"};
    for (int kind = 0; kind < 3; ++kind) {
        DamagingFetcher fetcher(next, kind), groupFetcher(newGroups, kind);
        DamagingFetcher among(next, kind);
        WaitingFetcher sound(next, among.called), alsoSound(next, among.called);
        const Outcome mixed = Rebuild(kOld, IndexOf(next), {&sound, &among, &alsoSound});
        EXPECT_FALSE(mixed.ok) << kind;
        EXPECT_NE(mixed.error.find(cause[kind]), std::string::npos) << kind << ": " << mixed.error;
        EXPECT_FALSE(Rebuild(kOld, IndexOf(next), fetcher).ok) << kind;
        EXPECT_FALSE(Rebuild(kOld, IndexOf(next, 4), fetcher).ok) << kind;
        EXPECT_FALSE(Rebuild(kOld, IndexOf(newGroups, 4), groupFetcher).ok) << kind;
    }
}

}  // namespace
