// Applying per-version patches in memory: the new file byte for byte from the records, and every
// fault of a patch refused with a reason.
#include <gtest/gtest.h>

#include <functional>

#include "PatchApply.h"
#include "patch_test_util.h"
#include "patch_writer.h"

namespace {

// inMemoryMax 0: the old copy is read through the window.
Applied Apply(const std::string& oldFile, const std::string& patch, int64_t newLen,
              int64_t inMemoryMax = kOldInMemoryMax) {
    // The old copy, the patch and the output are all in memory, and the sink records every byte it
    // is fed.
    MemoryFile old(ToBytes(oldFile)), patchFile(ToBytes(patch)), out;
    RecordingSink sink;
    Applied a;
    // A false result leaves the reason in a.error; the written bytes and the fed bytes are kept
    // either way so they can be compared.
    a.ok = ApplyPatch(old, patchFile, newLen, out, {&sink}, a.error, inMemoryMax);
    a.written = ToString(out.bytes);
    a.fed = sink.fed;
    return a;
}

struct Pair {
    std::string oldFile, newFile;
    std::vector<PatchRecord> records;
};

// 600 KiB old, new with two edits, an insert and an appended tail: more than one chunk and old window.
Pair EditedPair() {
    // The old file is 600 << 10 = 614,400 bytes.
    Pair p;
    p.oldFile = RandomBytes(600 << 10, 1);
    std::string front = p.oldFile.substr(0, 200000);
    front[10] ^= 0x55;
    front[150000] ^= 0x01;
    p.newFile = front + RandomBytes(7000, 2) + p.oldFile.substr(200000) + RandomBytes(3000, 3);
    // The first record adds 200,000 bytes over old 0–199,999, carrying the two flipped bytes in
    // the difference stream, then copies 7000 extra bytes; the second record adds the remaining
    // 414,400 old bytes from old position 200,000 and copies the 3000-byte tail.
    p.records = {{200000, 7000, 0}, {static_cast<int64_t>(p.oldFile.size()) - 200000, 3000, 0}};
    return p;
}

// Parts of the old copy in another order: the old position jumps forwards and back.
Pair ReorderedPair() {
    Pair p;
    p.oldFile = RandomBytes(500000, 4);
    p.newFile = p.oldFile.substr(300000, 100000) + RandomBytes(10, 5) + p.oldFile.substr(0, 100000);
    // The first record only seeks to old 300,000; the second adds old 300,000–399,999 and copies
    // 10 bytes; its seek takes the old position from 400,000 back to -10 for the third record.
    p.records = {{0, 0, 300000}, {100000, 10, -400010}, {100000, 0, 0}};
    return p;
}

// A new file longer than the old: the positions past the old end add nothing.
Pair GrownPair() {
    Pair p;
    p.oldFile = RandomBytes(1000, 6);
    p.newFile = p.oldFile + RandomBytes(4000, 7);
    // One add of 5000 bytes over old positions 0–4999; StreamsFor counts positions 1000 and above
    // as zero, so the difference stream holds the grown bytes themselves.
    p.records = {{5000, 0, 0}};
    return p;
}

// There are no records and the new file is empty, so the expected length is 0.
Pair EmptyNewPair() {
    Pair p;
    p.oldFile = RandomBytes(100, 8);
    return p;
}

TEST(PatchApply, MakesTheNewFileFromTheOldCopyAndTheRecords) {
    const struct {
        const char* name;
        Pair pair;
    } cases[] = {{"edited", EditedPair()}, {"reordered", ReorderedPair()}, {"grown", GrownPair()}, {"empty", EmptyNewPair()}};
    for (const auto& c : cases) {
        // Each pair is applied twice, once with the old copy in memory and once, with a limit of
        // 0, through the window.
        for (int64_t inMemoryMax : {kOldInMemoryMax, int64_t(0)}) {
            SCOPED_TRACE(std::string(c.name) + (inMemoryMax ? " (old copy in memory)" : " (old copy through the window)"));
            const Applied a = Apply(c.pair.oldFile, MakePatch(c.pair.oldFile, c.pair.newFile, c.pair.records),
                                    static_cast<int64_t>(c.pair.newFile.size()), inMemoryMax);
            ASSERT_TRUE(a.ok) << a.error;
            EXPECT_TRUE(a.written == c.pair.newFile);
            EXPECT_TRUE(a.fed == c.pair.newFile);  // every byte, once, in order
        }
    }
}

// A patch of the edited pair, its parts open to spoiling.
struct Parts {
    // Pair must be declared before streams, since streams is initialised from it.
    Pair pair = EditedPair();
    PatchStreams streams = StreamsFor(pair.oldFile, pair.newFile, pair.records);
    // An empty string here means that the unspoilt compressed stream is used; setting one replaces
    // only that compressed stream, while the decompressed ones in streams can be spoiled before
    // compression.
    std::string control, diff, extra;
    // The header's length and the length the caller expects are kept apart, so they can be made to
    // disagree.
    uint64_t headerLen;
    int64_t expectedLen;
    std::string Compressed() {
        return PatchFile(headerLen, control.empty() ? Zstd(streams.control) : control,
                         diff.empty() ? Zstd(streams.diff) : diff, extra.empty() ? Zstd(streams.extra) : extra);
    }
    Parts() : headerLen(pair.newFile.size()), expectedLen(static_cast<int64_t>(pair.newFile.size())) {}
};

void SetRecord(std::string& control, size_t record, int field, int64_t value) {
    std::string v;
    PutLe64(v, static_cast<uint64_t>(value));
    // Each record is add, copy and seek as little-endian 64-bit values, in StreamsFor's order, so
    // field 0 of record 1 starts at kPatchControlRecordSize bytes.
    control.replace(record * kPatchControlRecordSize + 8 * field, 8, v);
}

TEST(PatchApply, RefusesEveryFaultOfAPatch) {
    const struct {
        const char* name;
        std::function<std::string(Parts&)> make;
    } cases[] = {
        {"not a patch", [](Parts& p) { std::string s = p.Compressed(); s[0] = 'X'; return s; }},
        {"shorter than its header", [](Parts& p) { return p.Compressed().substr(0, kPatchHeaderSize - 1); }},
        {"another new size", [](Parts& p) { p.headerLen += 1; return p.Compressed(); }},
        {"expected size differs", [](Parts& p) { p.expectedLen -= 1; return p.Compressed(); }},
        {"file too large for a patch",
         [](Parts& p) { p.headerLen = p.expectedLen = kMaxPatchableBytes + 1; return p.Compressed(); }},
        {"stream lengths overrun the file", [](Parts& p) { return p.Compressed().substr(0, kPatchHeaderSize + 5); }},
        {"bytes after the streams", [](Parts& p) { return p.Compressed() + "x"; }},
        {"record adds past the new end",
         [](Parts& p) { SetRecord(p.streams.control, 1, 0, p.expectedLen); return p.Compressed(); }},
        {"negative copy", [](Parts& p) { SetRecord(p.streams.control, 0, 1, -1); return p.Compressed(); }},
        {"record without progress after the first",
         [](Parts& p) {
             // An all-zero record (add 0, copy 0, seek 0) goes in right after the first one.
             p.streams.control.insert(kPatchControlRecordSize, std::string(kPatchControlRecordSize, '\0'));
             return p.Compressed();
         }},
        {"seek too far", [](Parts& p) { SetRecord(p.streams.control, 0, 2, int64_t(1) << 50); return p.Compressed(); }},
        {"control stream ends early", [](Parts& p) { p.streams.control.resize(30); return p.Compressed(); }},
        {"difference stream too short", [](Parts& p) { p.streams.diff.pop_back(); return p.Compressed(); }},
        {"extra stream too long", [](Parts& p) { p.streams.extra += "more"; return p.Compressed(); }},
        {"control stream too long",
         [](Parts& p) { p.streams.control += std::string(kPatchControlRecordSize, '\1'); return p.Compressed(); }},
        {"corrupt frame", [](Parts& p) { p.diff = Zstd(p.streams.diff); p.diff[1] ^= 0x40; return p.Compressed(); }},
        {"frame cut short",
         [](Parts& p) {
             p.diff = Zstd(p.streams.diff);
             // Three bytes are dropped from the end of the compressed difference stream, so its
             // frame cannot finish.
             p.diff.resize(p.diff.size() - 3);
             return p.Compressed();
         }},
        {"empty stream", [](Parts& p) { p.extra = std::string(); p.streams.extra.clear(); return PatchFile(p.headerLen, Zstd(p.streams.control), Zstd(p.streams.diff), ""); }},
        {"window above the limit",
         [](Parts& p) { p.extra = Zstd(p.streams.extra, kPatchWindowLogMax + 1); return p.Compressed(); }},
    };
    // The unspoilt patch applies: each failure below is the spoiling's.
    {
        Parts p;
        // If the unspoilt parts fail here, no refusal below tells anything about its spoiling.
        ASSERT_TRUE(Apply(p.pair.oldFile, p.Compressed(), p.expectedLen).ok);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Parts is built for each case, so one case's spoiling never reaches the next.
        Parts p;
        const std::string patch = c.make(p);
        const Applied a = Apply(p.pair.oldFile, patch, p.expectedLen);
        EXPECT_FALSE(a.ok);
        // A refusal must always carry a reason.
        EXPECT_FALSE(a.error.empty());
    }
}

}  // namespace
