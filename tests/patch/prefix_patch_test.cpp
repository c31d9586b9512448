// Applying patches of the second kind (one zstd frame with the old copy as its prefix) in memory: the
// new file byte for byte, and every fault refused, those of the header before the old copy is read.
#include <gtest/gtest.h>

#include <functional>

#include "PatchChoice.h"
#include "PatchFormat.h"
#include "PrefixPatchApply.h"
#include "patch_test_util.h"
#include "patch_writer.h"

namespace {

// Counts the reads, so a test sees whether the old copy was read at all.
class CountingFile : public MemoryFile {
public:
    using MemoryFile::MemoryFile;
    bool ReadAt(uint64_t offset, void* data, size_t size) override {
        ++reads;
        return MemoryFile::ReadAt(offset, data, size);
    }
    int reads = 0;
};

struct Outcome : Applied {
    int oldReads = 0;
};

Outcome Apply(const std::string& oldFile, const std::string& patch, int64_t newLen,
              const PrefixPatchLimits& limits = PrefixPatchLimits()) {
    CountingFile old(ToBytes(oldFile));
    MemoryFile patchFile(ToBytes(patch)), out;
    RecordingSink sink;
    Outcome a;
    a.ok = ApplyPrefixPatch(old, patchFile, newLen, out, {&sink}, a.error, limits);
    a.written = ToString(out.bytes);
    a.fed = sink.fed;
    a.oldReads = old.reads;
    return a;
}

// A 3 MiB archive whose members moved about, one changed, one added: more than one output buffer, and
// matches reaching far back into the old copy.
struct Archive {
    std::string oldFile = RandomBytes(3 << 20, 31);
    std::string newFile;
    Archive() {
        std::string changed = oldFile.substr(1 << 20, 300000);
        changed[1000] ^= 0x21;
        newFile = oldFile.substr(2 << 20) + changed + RandomBytes(20000, 32) + oldFile.substr(0, 1 << 20);
    }
};

// The zstd frame with its header rewritten to ask for a window of 2^windowLog bytes and to say its
// content size (zstd itself shrinks the window to the data it is given).
std::string WithWindow(const std::string& frame, int windowLog, uint64_t size) {
    const uint8_t descriptor = static_cast<uint8_t>(frame[4]);
    const bool singleSegment = (descriptor & 0x20) != 0;
    const size_t dictIdSizes[] = {0, 1, 2, 4};
    const size_t contentSizeSizes[] = {singleSegment ? 1u : 0u, 2, 4, 8};
    const size_t headerLen = 5 + (singleSegment ? 0 : 1) + dictIdSizes[descriptor & 3] + contentSizeSizes[descriptor >> 6];
    std::string out = frame.substr(0, 4);
    out.push_back(static_cast<char>(0xc0 | (descriptor & 0x04)));  // eight bytes of size, the checksum kept
    out.push_back(static_cast<char>((windowLog - 10) << 3));
    PutLe64(out, size);
    return out + frame.substr(headerLen);
}

TEST(PrefixPatch, MakesTheNewFileFromTheOldCopyAsPrefix) {
    const Archive archive;
    const struct {
        const char* name;
        std::string oldFile, newFile;
    } cases[] = {
        {"archive", archive.oldFile, archive.newFile},
        {"unrelated", RandomBytes(5000, 33), RandomBytes(7000, 34)},
        {"empty new file", RandomBytes(5000, 35), ""},
        {"empty old copy", "", RandomBytes(7000, 36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string patch = PrefixPatch(c.oldFile, c.newFile);
        ASSERT_FALSE(patch.empty());
        const Outcome a = Apply(c.oldFile, patch, static_cast<int64_t>(c.newFile.size()));
        ASSERT_TRUE(a.ok) << a.error;
        EXPECT_TRUE(a.written == c.newFile);
        EXPECT_TRUE(a.fed == c.newFile);  // every byte, once, in order
    }
    // The prefix is what makes it small: a patch that only moves members about is a fraction of the file.
    EXPECT_LT(PrefixPatch(archive.oldFile, archive.newFile).size(), archive.newFile.size() / 50);
}

TEST(PrefixPatch, RefusesEveryFaultOfAPatch) {
    const Archive archive;
    const std::string good = PrefixPatch(archive.oldFile, archive.newFile);
    const int64_t len = static_cast<int64_t>(archive.newFile.size());
    const int64_t oldLen = static_cast<int64_t>(archive.oldFile.size());
    const std::string plain = Zstd(archive.newFile);
    const struct {
        const char* name;
        std::string patch;
        std::string oldFile;
        int64_t newLen;
        PrefixPatchLimits limits;
        const char* reason;  // part of the error
        bool oldRead;        // refused only after the old copy was read
    } cases[] = {
        {"wrong old copy", good, RandomBytes(archive.oldFile.size(), 37), len, {}, "damaged", true},
        {"old copy without its last byte", good, archive.oldFile.substr(0, archive.oldFile.size() - 1), len, {}, "damaged",
         true},
        {"corrupt frame", [&] { std::string s = good; s[s.size() / 2] ^= 0x08; return s; }(), archive.oldFile, len, {},
         "damaged", true},
        {"frame cut short", good.substr(0, good.size() - 5), archive.oldFile, len, {}, "cut short", true},
        {"bytes after the frame", good + "x", archive.oldFile, len, {}, "after its frame", true},
        {"a second frame", good + Zstd("more"), archive.oldFile, len, {}, "after its frame", true},
        {"output longer than len", good, archive.oldFile, len - 1, {}, "another size", false},
        {"output shorter than len", good, archive.oldFile, len + 1, {}, "another size", false},
        {"no content size", PrefixPatch(archive.oldFile, archive.newFile, false), archive.oldFile, len, {},
         "does not say its size", false},
        {"window at the limit", WithWindow(plain, kPrefixPatchWindowLogMax, len), archive.oldFile, len, {}, "", true},
        {"window over the limit", WithWindow(plain, kPrefixPatchWindowLogMax + 1, len), archive.oldFile, len, {},
         "window", false},
        {"a patch of the other kind", MakePatch(archive.oldFile, archive.newFile, {{len, 0, 0}}), archive.oldFile, len,
         {}, "not a zstd patch", false},
        {"a skippable frame", std::string("\x50\x2a\x4d\x18\x00\x00\x00\x00", 8) + good, archive.oldFile, len, {},
         "not a zstd patch", false},
        {"header cut short", good.substr(0, 5), archive.oldFile, len, {}, "shorter than its header", false},
        {"empty patch", "", archive.oldFile, len, {}, "shorter than its header", false},
        {"old copy over the limit", good, archive.oldFile, len, {oldLen - 1, len}, "old copy too large", false},
        {"new file over the limit", good, archive.oldFile, len, {oldLen, len - 1}, "file too large", false},
    };
    // The unspoilt patch applies within limits that just fit: each failure below is the spoiling's.
    {
        const Outcome a = Apply(archive.oldFile, good, len, {oldLen, len});
        ASSERT_TRUE(a.ok) << a.error;
        ASSERT_TRUE(a.written == archive.newFile);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome a = Apply(c.oldFile, c.patch, c.newLen, c.limits);
        if (!*c.reason) {  // the rewritten header itself is sound
            EXPECT_TRUE(a.ok) << a.error;
            EXPECT_TRUE(a.written == archive.newFile);
            continue;
        }
        EXPECT_FALSE(a.ok);
        EXPECT_NE(std::string::npos, a.error.find(c.reason)) << a.error;
        EXPECT_EQ(c.oldRead, a.oldReads > 0) << a.error;
    }
}

}  // namespace

namespace {

// Each kind has its own bounds, told before anything is fetched.
TEST(PrefixPatch, OffersFitTheirKindsBounds) {
    const struct {
        PatchKind kind;
        int64_t oldLen, newLen;
        bool fits;
    } cases[] = {
        {PatchKind::kRecords, 1, kMaxPatchableBytes, true},
        {PatchKind::kRecords, kMaxPatchableBytes * 2, 1, true},  // the old copy is read through a window
        {PatchKind::kRecords, 1, kMaxPatchableBytes + 1, false},
        {PatchKind::kZstdPrefix, kPrefixPatchOldMax, kPrefixPatchNewMax, true},
        {PatchKind::kZstdPrefix, kPrefixPatchOldMax + 1, 1, false},
        {PatchKind::kZstdPrefix, 1, kPrefixPatchNewMax + 1, false},
    };
    for (const auto& c : cases) {
        PatchOffer offer;
        offer.kind = c.kind;
        offer.oldLen = c.oldLen;
        EXPECT_EQ(c.fits, PatchFits(offer, c.newLen)) << c.oldLen << " " << c.newLen;
    }
}

}  // namespace
