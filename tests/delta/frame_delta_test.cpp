// Groups an old copy lacks, fetched as their frames of the compressed copy: the frame table is read
// only where it fits the index and the copy, frames are taken only where they are shorter than the
// bytes a group lacks, and a frame that is damaged, of the wrong length or in the wrong place stops
// the assembly (the caller then fetches the file whole).
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "BlockMatch.h"
#include "DeltaAssembly.h"
#include "FrameChoice.h"
#include "FrameTable.h"
#include "memory_file.h"

namespace {

const uint32_t kBlock = 1024;
const uint32_t kGroupBlocks = 4;
const size_t kGroup = kBlock * kGroupBlocks;

// Compresses to about half: letters of a 16-letter alphabet.
Bytes Letters(size_t size, unsigned seed) {
    Bytes b(size);
    std::mt19937 random(seed);
    for (uint8_t& v : b) v = static_cast<uint8_t>('a' + random() % 16);
    return b;
}

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

BlockIndex IndexOf(const Bytes& file) {
    BlockIndexBuilder builder(kBlock, kGroupBlocks);
    builder.Add(file.data(), file.size());
    return builder.Finish();
}

// A frame of the least window, so that one holding more than a group still fits the decoder's window
// (its output is what must stop it); windowLog 20 without the content's size asks for far more.
Bytes Frame(const Bytes& file, size_t from, size_t to, int windowLog = 10) {
    Bytes out(ZSTD_compressBound(to - from));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, windowLog == 10 ? 1 : 0);
    ZSTD_inBuffer in = {file.data() + from, to - from, 0};
    ZSTD_outBuffer made = {out.data(), out.size(), 0};
    // Fed in two calls, the size is not known when the frame starts: the window stays as asked.
    if (windowLog != 10) ZSTD_compressStream2(context, &made, &in, ZSTD_e_continue);
    const size_t left = ZSTD_compressStream2(context, &made, &in, ZSTD_e_end);
    ZSTD_freeCCtx(context);
    out.resize(ZSTD_isError(left) || left != 0 ? 0 : made.pos);
    return out;
}

// The copy as the publisher writes it: the table, then a frame per piece of the file. cuts: where
// the pieces end (by default at every group's end); lengths (when given) replace the table's own;
// frame wide (when given) asks for a wide window.
Bytes CopyOf(const Bytes& file, std::vector<size_t> cuts = {}, std::vector<uint32_t> lengths = {},
             size_t wide = SIZE_MAX) {
    if (cuts.empty())
        for (size_t at = kGroup; at < file.size() + kGroup; at += kGroup) cuts.push_back(std::min(at, file.size()));
    Bytes frames;
    std::vector<uint32_t> made;
    size_t from = 0;
    for (size_t to : cuts) {
        const Bytes f = Frame(file, from, to, made.size() == wide ? 20 : 10);
        frames.insert(frames.end(), f.begin(), f.end());
        made.push_back(static_cast<uint32_t>(f.size()));
        from = to;
    }
    const std::string table = SerializeFrameTable(kGroup, file.size(), lengths.empty() ? made : lengths);
    return Join(Bytes(table.begin(), table.end()), frames);
}

size_t TableLength(const Bytes& file) { return static_cast<size_t>(FrameTableSize((file.size() + kGroup - 1) / kGroup)); }

bool ReadTable(const Bytes& copy, size_t tableLen, const BlockIndex& index, FrameTable& frames, std::string& error) {
    return ParseFrameTable(std::string(copy.begin(), copy.begin() + std::min(tableLen, copy.size())), index,
                           copy.size(), frames, error);
}

struct Outcome {
    bool ok = false;
    Bytes built;
    uint64_t fileBytes = 0;   // served of the file itself
    uint64_t copyBytes = 0;   // served of the compressed copy
    uint64_t progress = 0;    // the last progress reported
    DeltaPlan plan;
    std::string error;
};

// Plans with the copy's table (read from the copy as served) and assembles from both fetchers.
Outcome Rebuild(const Bytes& oldBytes, const Bytes& next, const Bytes& copy, MemoryFetcher& copyFetcher) {
    Outcome out;
    const BlockIndex index = IndexOf(next);
    MemoryFile old(oldBytes), staging;
    EXPECT_TRUE(FindOldBlocks(index, old, out.plan));
    const uint64_t plainBytes = out.plan.missingBytes;
    FrameTable frames;
    std::string error;
    EXPECT_TRUE(ReadTable(copy, TableLength(next), index, frames, error)) << error;
    TakeFramesWherePay(index, frames, out.plan);
    EXPECT_LE(out.plan.fetchBytes, plainBytes);
    MemoryFetcher fileFetcher(next);
    CopyFetchers fromCopy;
    fromCopy.frames = &frames;
    fromCopy.fetchers = {&copyFetcher};
    out.ok = AssembleDelta(index, out.plan, old, staging, {&fileFetcher},
                           [&](uint64_t now, uint64_t) { out.progress = now; }, nullptr, out.error, fromCopy);
    out.built = staging.bytes;
    out.fileBytes = fileFetcher.bytes;
    out.copyBytes = copyFetcher.bytes;
    return out;
}

const Bytes kOld = Letters(40 * kGroup + 300, 1);

// Groups 10 to 19 new, one byte changed in group 30, and new groups appended.
Bytes Changed() {
    Bytes next = kOld;
    const Bytes fresh = Letters(10 * kGroup, 2);
    std::copy(fresh.begin(), fresh.end(), next.begin() + 10 * kGroup);
    next[30 * kGroup + 5] ^= 1;
    return Join(next, Letters(5 * kGroup + 700, 3));
}

size_t Packed(const DeltaPlan& plan) {
    return static_cast<size_t>(
        std::count_if(plan.packed.begin(), plan.packed.end(), [](const ByteRange& r) { return r.length > 0; }));
}

TEST(FrameDelta, LackingGroupsComeAsFramesWhereThatIsShorter) {
    const Bytes next = Changed();
    const Bytes copy = CopyOf(next);
    MemoryFetcher copyFetcher(copy);
    const Outcome out = Rebuild(kOld, next, copy, copyFetcher);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_TRUE(out.built == next);
    // The new groups and the appended ones as two runs of frames, one request each; the group with
    // one byte changed lacks a single block, shorter than its frame, so that block comes plain.
    EXPECT_EQ(2u, Packed(out.plan));
    EXPECT_EQ(2, copyFetcher.requests);
    EXPECT_EQ(kBlock, out.fileBytes);
    EXPECT_EQ(out.plan.fetchBytes, out.fileBytes + out.copyBytes);
    EXPECT_EQ(out.plan.fetchBytes, out.progress);  // progress counts the bytes on the wire
    EXPECT_LT(out.copyBytes, (15 * kGroup + 700) * 3 / 4);
    EXPECT_EQ(out.plan.missingBytes, 10 * kGroup + (next.size() - 40 * kGroup) + kBlock);
}

// Without a table (or frames as long as the groups) the plan is as before: every range plain.
TEST(FrameDelta, FramesThatSaveNothingAreNotTaken) {
    std::mt19937 random(9);
    Bytes noise(kOld.size());
    for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
    const Bytes next = Join(noise, Letters(3 * kGroup, 4));  // noise compresses to more than it holds
    const BlockIndex index = IndexOf(next);
    MemoryFile old(kOld);
    DeltaPlan plan;
    ASSERT_TRUE(FindOldBlocks(index, old, plan));
    const DeltaPlan before = plan;
    FrameTable frames;
    std::string error;
    const Bytes copy = CopyOf(next);
    ASSERT_TRUE(ReadTable(copy, TableLength(next), index, frames, error)) << error;
    TakeFramesWherePay(index, frames, plan);
    // The noise groups stay plain, the three compressible ones at the end come as frames.
    EXPECT_EQ(1u, Packed(plan));
    EXPECT_EQ(index.BlockOffset(40 * kGroupBlocks), plan.missing.back().offset);
    EXPECT_LT(plan.fetchBytes, before.fetchBytes);
    // Without a table the plan stays as it was.
    DeltaPlan untouched = before;
    TakeFramesWherePay(index, FrameTable(), untouched);
    EXPECT_TRUE(untouched.packed.empty());
    EXPECT_EQ(before.fetchBytes, untouched.fetchBytes);
    EXPECT_EQ(before.missing.size(), untouched.missing.size());
}

// A table is used only where it fits: the index's groups, the file's size, a frame per group, and
// frames that fill the copy exactly.
TEST(FrameDelta, FrameTablesThatDoNotFitAreRefused) {
    const Bytes next = Changed();
    const BlockIndex index = IndexOf(next);
    const Bytes copy = CopyOf(next);
    const size_t table = TableLength(next);
    const auto patched = [&](size_t at, uint8_t value) {
        Bytes b = copy;
        b[at] = value;
        return b;
    };
    const struct Case {
        const char* what;
        Bytes copy;
        size_t tableLen;
        const char* error;
    } cases[] = {
        {"not skippable", patched(0, 0x51), table, "not a frame table"},
        {"other magic", patched(8, 'X'), table, "not a frame table"},
        {"content length", patched(4, static_cast<uint8_t>(copy[4] + 4)), table, "not a frame table"},
        {"version", patched(12, 2), table, "unknown frame table version"},
        {"frame size", patched(15, 1), table, "not cut as the index's groups"},
        {"file size", patched(18, static_cast<uint8_t>(copy[18] + 1)), table, "not cut as the index's groups"},
        {"frame count", patched(26, static_cast<uint8_t>(copy[26] - 1)), table, "not a frame per group"},
        {"frame of 0 bytes", CopyOf(next, {}, std::vector<uint32_t>(index.groups.size(), 0)), table,
         "frame length out of bounds"},
        {"frame far longer than its group", patched(30 + 4 * 3 + 2, 1), table, "frame length out of bounds"},
        {"frames short of the copy", Join(copy, Bytes(1, 0)), table, "frames do not fill the copy"},
        {"table cut short", copy, table - 4, "not a frame table"},
        {"table longer than the copy", Bytes(copy.begin(), copy.begin() + 20), table, "size out of bounds"},
    };
    for (const Case& c : cases) {
        FrameTable frames;
        std::string error;
        EXPECT_FALSE(ReadTable(c.copy, c.tableLen, index, frames, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.what << ": " << error;
        EXPECT_TRUE(frames.Empty()) << c.what;
    }
    FrameTable frames;
    std::string error;
    EXPECT_TRUE(ReadTable(copy, table, index, frames, error)) << error;
    ASSERT_EQ(index.groups.size() + 1, frames.offset.size());
    EXPECT_EQ(table, frames.offset.front());
    EXPECT_EQ(copy.size(), frames.offset.back());
    // Each frame begins where the table says: it decompresses alone to its group.
    for (size_t g = 0; g < index.groups.size(); ++g) {
        Bytes group(kGroup);
        const size_t got =
            ZSTD_decompress(group.data(), group.size(), copy.data() + frames.offset[g], frames.FrameLength(g));
        ASSERT_FALSE(ZSTD_isError(got)) << g;
        EXPECT_TRUE(std::equal(group.begin(), group.begin() + got, next.begin() + g * kGroup)) << g;
    }
}

// Frames that must not become the file: each fails the assembly with its reason.
TEST(FrameDelta, WrongFramesFail) {
    const Bytes next = Changed();
    const Bytes good = CopyOf(next);
    const size_t groups = (next.size() + kGroup - 1) / kGroup;
    std::vector<size_t> cuts;
    for (size_t g = 1; g <= groups; ++g) cuts.push_back(std::min(g * kGroup, next.size()));
    std::vector<size_t> longer = cuts, shorter = cuts;
    longer[12] += 100;   // frame 12 holds 100 bytes of group 13
    shorter[12] -= 100;  // and here frame 13 does
    // Frame 12's length told one byte short and frame 13's one long: the frames sum up as before.
    FrameTable table;
    std::string error;
    ASSERT_TRUE(ReadTable(good, TableLength(next), IndexOf(next), table, error));
    std::vector<uint32_t> lengths;
    for (size_t g = 0; g < groups; ++g) lengths.push_back(static_cast<uint32_t>(table.FrameLength(g)));
    std::vector<uint32_t> shifted = lengths, stretched = lengths;
    --shifted[12], ++shifted[13];
    ++stretched[12], --stretched[13];
    Bytes corrupt = good;
    for (size_t at = table.offset[14] + 3; at < table.offset[14] + 40; ++at) corrupt[at] ^= 0x55;
    const struct Case {
        const char* what;
        Bytes copy;
        const char* error;
    } cases[] = {
        {"corrupt frame", corrupt, "corrupt frame"},
        {"frame holding more than its group", CopyOf(next, longer), "more than its group"},
        {"frame holding less than its group", CopyOf(next, shorter), "fewer bytes than its group"},
        {"table's length short of the frame", CopyOf(next, {}, shifted), "runs past the table's length"},
        {"table's length past the frame", CopyOf(next, {}, stretched), "ends before the table's length"},
        {"frame asking for a window beyond its group", CopyOf(next, {}, {}, 15), "memory"},
    };
    for (const Case& c : cases) {
        MemoryFetcher copyFetcher(c.copy);
        const Outcome out = Rebuild(kOld, next, c.copy, copyFetcher);
        EXPECT_FALSE(out.ok) << c.what;
        EXPECT_NE(std::string::npos, out.error.find(c.error)) << c.what << ": " << out.error;
    }
}

// A run of frames cut short is asked for again from the first frame not yet whole.
TEST(FrameDelta, CutRunsOfFramesResumeAtAFrame) {
    const Bytes next = Join(kOld, Letters(8 * kGroup, 5));
    const Bytes copy = CopyOf(next);
    FrameTable table;
    std::string error;
    ASSERT_TRUE(ReadTable(copy, TableLength(next), IndexOf(next), table, error));
    // Two frames and a half of the appended run arrive.
    const size_t served = static_cast<size_t>(table.FrameLength(40) + table.FrameLength(41) + table.FrameLength(42) / 2);
    CuttingFetcher copyFetcher(copy, 1, served);
    const Outcome out = Rebuild(kOld, next, copy, copyFetcher);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_TRUE(out.built == next);
    ASSERT_EQ(2u, copyFetcher.asked.size());
    EXPECT_EQ(table.offset[40], copyFetcher.asked[0].offset);
    EXPECT_EQ(table.offset[42], copyFetcher.asked[1].offset);
    EXPECT_EQ(table.offset.back(), copyFetcher.asked[1].offset + copyFetcher.asked[1].length);
    EXPECT_EQ(out.plan.fetchBytes, out.progress);
}

}  // namespace
