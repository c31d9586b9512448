// Changed files fetched as their compressed copies by the workflow, against the loopback server: the
// round trip, copies that must not become the file (each falls back to the file itself and never
// spoils the old copy), and manifests that name no copy (the file itself, as before).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DebugTrace.h"
#include "DeltaUpdate.h"
#include "DigestSink.h"
#include "FetchWays.h"
#include "ModuleManifest.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"
#include "app_test_util.h"
#include "delta_files.h"
#include "digests.h"
#include "install_dir.h"
#include "patch_offer.h"
#include "patch_writer.h"
#include "temp_dir.h"
#include "test_env.h"
#include "update_test_util.h"
#include "zstd_frames.h"

namespace {

std::vector<std::string> g_lines;

// Records instead of handing over to a window or ending the process.
class QuietWorkflow : public UpdateWorkflow {
public:
    int handovers = 0;
    std::vector<std::string> endings;

protected:
    void HandOver(UINT) override { ++handovers; }
    void EndWithMessage(const char* text, const char*) override { endings.push_back(text); }
};

// Compresses well: random pieces repeated, marked per 4 KiB.
std::string GameFile(size_t size, unsigned seed) {
    std::string bytes = apptest::RandomBytes(16 * 1024, seed);
    while (bytes.size() < size) bytes += bytes.substr(0, std::min(bytes.size(), size - bytes.size()));
    for (size_t at = 0; at < size; at += 4096) bytes[at] = static_cast<char>(at >> 12);
    return bytes;
}

struct CompressedCopyWorkflowTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(LoadMd5Provider());
        ASSERT_FALSE(testenv::ServerUrl().empty());
        static int counter = 0;
        tag = "/zc" + std::to_string(++counter);
        installDir = temp.Sub("QELO\\");
        ASSERT_TRUE(apptest::MakeFolders(installDir + "data"));
        install.Set(installDir);
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (testenv::ServerUrl() + tag).c_str());
        apptest::ServerGet("/__reset");
        activeDialog = &flow;
    }
    void TearDown() override {
        SetDebugTraceSink(nullptr);
        activeDialog = nullptr;
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", nullptr);
        apptest::ServerGet("/__reset");
    }

    // Plans from manifest and runs the transfers from the mirror, with the log kept in g_lines;
    // planned (when given) runs between the plan and the transfers.
    void Run(const std::string& mirror, const std::string& manifest,
             const std::function<void()>& planned = std::function<void()>()) {
        flow.manifestText = manifest;
        apptest::WriteFileBytes(installDir + "gameFiles.dat", manifest);
        ASSERT_TRUE(CopyBounded(flow.mirrorUrl, sizeof flow.mirrorUrl, testenv::ServerUrl() + mirror));
        flow.tasks.clear();
        flow.completedBytes = 0;
        flow.finishedCount = 0;
        flow.allSucceeded = true;
        g_lines.clear();
        SetDebugTraceSink([](const char* line) { g_lines.push_back(line); });
        ASSERT_EQ(1, flow.PlanFileUpdate());
        if (planned) planned();
        flow.RunDownloads();
        SetDebugTraceSink(nullptr);
    }
    bool Logged(const std::string& text) const {
        return std::any_of(g_lines.begin(), g_lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    testenv::TempDir temp{"zc"};
    testenv::InstallDirOverride install{temp.Path()};
    std::string tag;
    std::string installDir;
    QuietWorkflow flow;
};

std::string Entry(const std::string& file, const std::string& members) {
    return "{\"assets\":{\"data/big.pak\":{\"len\":" + std::to_string(file.size()) + ",\"md5\":\"" +
           testenv::Md5Hex(file) + "\",\"sha256\":\"" + testenv::Sha256Hex(file) + "\"" + members + "}}}";
}

std::string CopyMembers(const std::string& copy, const std::string& sha256) {
    return ",\"zstd\":\"data/big.pak.zst\",\"zstdLen\":" + std::to_string(copy.size()) + ",\"zstdSha256\":\"" + sha256 +
           "\"";
}

// The file with its block index beside it, and members of its own.
std::string IndexedEntry(const std::string& file, const std::string& index, const std::string& members) {
    return "{\"assets\":{" +
           apptest::DeltaEntry("data/big.pak", file.size(), testenv::Md5Hex(file), "data/big.pak.blockindex",
                               index.size(), testenv::Md5Hex(index), members) +
           "}}";
}

TEST_F(CompressedCopyWorkflowTest, CopyInPlaceOfTheFileOrTheFileAfterABadCopy) {
    const std::string oldBytes = GameFile(600 * 1024, 1);
    const std::string newBytes = GameFile(600 * 1024, 2);
    const std::string copy = testenv::ZstdFrames(newBytes, 256 * 1024);
    ASSERT_LT(copy.size(), newBytes.size() / 2);
    std::string corrupt = copy;
    for (size_t at = copy.size() / 3; at < copy.size() / 3 + 64; ++at) corrupt[at] ^= 0x41;
    const std::string longer = testenv::ZstdFrames(newBytes + "and more", 256 * 1024);
    const std::string shorter = testenv::ZstdFrames(newBytes.substr(0, newBytes.size() - 1), 256 * 1024);
    const std::string otherFile = testenv::ZstdFrames(oldBytes, 256 * 1024);
    const struct Case {
        const char* what;
        const std::string* served;  // as the copy; null: none on the mirror
        bool named;                 // the manifest names a copy
        std::string copyDigest;     // what the manifest says of the served copy
        bool fileServed;            // the file itself is on the mirror too
        bool viaCopy;               // the file came from the copy
        const char* logged;         // why the copy was not taken
    } cases[] = {
        {"copy", &copy, true, testenv::Sha256Hex(copy), true, true, ""},
        {"copy decompresses to more", &longer, true, testenv::Sha256Hex(longer), true, false, "more than"},
        {"copy decompresses to fewer", &shorter, true, testenv::Sha256Hex(shorter), true, false,
         "decompresses to 614399 of 614400 bytes"},
        {"corrupt frame", &corrupt, true, testenv::Sha256Hex(corrupt), true, false, "corrupt compressed copy"},
        {"copy of another digest", &copy, true, testenv::Sha256Hex(corrupt), true, false, "SHA-256 differs"},
        {"copy of another file", &otherFile, true, testenv::Sha256Hex(otherFile), true, false, "fails its check"},
        {"copy missing", nullptr, true, testenv::Sha256Hex(copy), true, false, "answered 404"},
        {"manifest names no copy", &copy, false, "", true, false, ""},
        // Nothing good anywhere: the run fails and the old file stays as it was.
        {"bad copy and no file", &corrupt, true, testenv::Sha256Hex(corrupt), false, false, "corrupt compressed copy"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/m" + std::to_string(++n) + "/";
        if (c.fileServed) apptest::Serve(mirror + "data/big.pak", newBytes);
        if (c.served) apptest::Serve(mirror + "data/big.pak.zst", *c.served);
        apptest::WriteFileBytes(installDir + "data\\big.pak", oldBytes);
        Run(mirror, Entry(newBytes, c.named ? CopyMembers(c.served ? *c.served : copy, c.copyDigest) : ""));
        ASSERT_EQ(1u, flow.tasks.size());
        EXPECT_EQ(c.named, !flow.tasks[0].zstd.empty());
        const bool updated = c.fileServed || c.viaCopy;
        EXPECT_EQ(updated ? newBytes : oldBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
        EXPECT_FALSE(apptest::PathExists(installDir + "data\\big.pak.korvane-new"));
        EXPECT_EQ(updated ? 1 : 0, flow.handovers);
        const apptest::FileRequests copies = apptest::RequestsFor(mirror + "data/big.pak.zst");
        const apptest::FileRequests files = apptest::RequestsFor(mirror + "data/big.pak");
        EXPECT_EQ(c.named ? 1 : 0, copies.whole);
        EXPECT_EQ(c.viaCopy ? 0 : c.fileServed ? 1 : kDownloadAttempts, files.whole);
        if (c.viaCopy) {
            EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.completedBytes);  // the bar counted the copy's bytes
            EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.totalBytes);
        }
        if (updated && !c.viaCopy) EXPECT_EQ(static_cast<int64_t>(newBytes.size()), flow.totalBytes);
        if (*c.logged) EXPECT_TRUE(Logged("data/big.pak: the file itself after all (")) << c.logged;
        if (*c.logged) EXPECT_TRUE(Logged(c.logged)) << c.logged;
        if (c.named) EXPECT_TRUE(Logged("data/big.pak: compressed copy 0."));
        flow.handovers = 0;
        flow.endings.clear();
    }
}

// A delta costs its round trips and the reading of the old copy: where the compressed copy is quicker,
// the delta is not taken (once prepared) or not even prepared (when reading the old copy alone takes
// longer than the copy), and the log says why.
TEST_F(CompressedCopyWorkflowTest, ADeltaThatCostsMoreThanTheCopyIsNotTaken) {
    const std::string newBytes = GameFile(600 * 1024, 3);
    const std::string copy = testenv::ZstdFrames(newBytes, 256 * 1024);
    const std::string index = apptest::IndexBytes(newBytes, 4096);
    std::string scattered = newBytes;  // every other block changed: the delta needs many ranges
    for (size_t at = 0; at < scattered.size(); at += 8192) scattered[at + 100] ^= 0x7f;
    const struct Case {
        const char* what;
        int64_t oldSize;  // of the old copy: newBytes changed here and there, or a large file
        bool prepared;    // the index was fetched
        const char* logged;
    } cases[] = {
        {"prepared, then not taken", static_cast<int64_t>(scattered.size()), true, "data/big.pak: compressed copy 0."},
        {"not even prepared", 64 << 20, false, "data/big.pak: no delta, even at its best: compressed copy 0."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/d" + std::to_string(++n) + "/";
        apptest::Serve(mirror + "data/big.pak", newBytes);
        apptest::Serve(mirror + "data/big.pak.zst", copy);
        apptest::Serve(mirror + "data/big.pak.blockindex", index);
        if (c.prepared)
            apptest::WriteFileBytes(installDir + "data\\big.pak", scattered);
        else
            updtest::MakeSizedFile(installDir + "data\\big.pak", c.oldSize);
        Run(mirror, IndexedEntry(newBytes, index, CopyMembers(copy, testenv::Sha256Hex(copy))));
        ASSERT_EQ(1u, flow.tasks.size());
        EXPECT_EQ(nullptr, flow.tasks[0].delta);
        EXPECT_FALSE(flow.tasks[0].zstd.empty());
        EXPECT_TRUE(Logged(c.logged));
        if (c.prepared) EXPECT_TRUE(Logged(", delta 0."));
        EXPECT_EQ(c.prepared ? 1 : 0, apptest::RequestsFor(mirror + "data/big.pak.blockindex").whole);
        EXPECT_EQ(0, apptest::RequestsFor(mirror + "data/big.pak").whole + apptest::RequestsFor(mirror + "data/big.pak").ranged);
        EXPECT_EQ(1, apptest::RequestsFor(mirror + "data/big.pak.zst").whole);
        EXPECT_EQ(newBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
        flow.handovers = 0;
    }
}

// A patch is taken only where it is the quickest way: one of fewer bytes than the copy still loses to it
// when applying (the old copy read, the new one written) costs more than the bytes it saves. The copy is
// fetched, the patch never asked for, and the log says why.
TEST_F(CompressedCopyWorkflowTest, APatchThatCostsMoreThanTheCopyIsNotFetched) {
    // Compresses to about a fifth; four blocks in five differ from the old copy where they do not compress.
    std::string oldBytes, newBytes;
    for (unsigned i = 0; i < 75; ++i) {
        const std::string same(3200, static_cast<char>(i));
        newBytes += apptest::RandomBytes(896, i) + same;
        oldBytes += apptest::RandomBytes(896, i % 5 ? 1000 + i : i) + same;
    }
    const std::string copy = testenv::ZstdFrames(newBytes, 256 * 1024);
    const std::string patch = MakePatch(oldBytes, newBytes, {{static_cast<int64_t>(newBytes.size()), 0, 0}});
    ASSERT_LT(patch.size(), copy.size());
    const std::string mirror = tag + "/pc/";
    apptest::Serve(mirror + "data/big.pak", newBytes);
    apptest::Serve(mirror + "data/big.pak.zst", copy);
    apptest::Serve(mirror + "data/big.pak.kpatch", patch);
    apptest::WriteFileBytes(installDir + "data\\big.pak", oldBytes);
    Run(mirror, Entry(newBytes, CopyMembers(copy, testenv::Sha256Hex(copy)) + ",\"patches\":[" +
                                    apptest::PatchOfferMembers(static_cast<int64_t>(oldBytes.size()),
                                                               testenv::Md5Hex(oldBytes), "data/big.pak.kpatch", patch,
                                                               testenv::Md5Hex(patch)) +
                                    "]"));
    ASSERT_EQ(1u, flow.tasks.size());
    EXPECT_EQ(nullptr, flow.tasks[0].patch);
    EXPECT_FALSE(flow.tasks[0].zstd.empty());
    EXPECT_TRUE(Logged("data/big.pak: compressed copy 0."));
    EXPECT_TRUE(Logged(", patch 0."));
    EXPECT_EQ(0, apptest::RequestsFor(mirror + "data/big.pak.kpatch").whole);
    EXPECT_EQ(1, apptest::RequestsFor(mirror + "data/big.pak.zst").whole);
    EXPECT_EQ(0, apptest::RequestsFor(mirror + "data/big.pak").whole);
    EXPECT_EQ(newBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
    EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.totalBytes);
    EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.completedBytes);
}

// A delta that fails falls back to the compressed copy before the file itself, and the bar's total
// follows: first the delta's parts, then the copy.
TEST_F(CompressedCopyWorkflowTest, AFailedDeltaFallsBackToTheCopy) {
    std::string newBytes = apptest::RandomBytes(570 * 1024, 4) + std::string(30 * 1024, '\0');  // a copy saves 5 %
    std::string oldBytes = newBytes;
    oldBytes[200000] ^= 1;
    const std::string copy = testenv::ZstdFrames(newBytes, 256 * 1024);
    const std::string index = apptest::IndexBytes(newBytes, 4096);
    const std::string mirror = tag + "/fd/";
    apptest::Serve(mirror + "data/big.pak", newBytes);
    apptest::Serve(mirror + "data/big.pak.zst", copy);
    apptest::Serve(mirror + "data/big.pak.blockindex", index);
    apptest::ServerGet("/__fault?path=" + mirror + "data/big.pak&kind=corrupt&arg=100");
    apptest::WriteFileBytes(installDir + "data\\big.pak", oldBytes);
    Run(mirror, IndexedEntry(newBytes, index, CopyMembers(copy, testenv::Sha256Hex(copy))));
    ASSERT_EQ(1u, flow.tasks.size());
    ASSERT_NE(nullptr, flow.tasks[0].delta);
    EXPECT_FALSE(flow.tasks[0].zstd.empty());
    EXPECT_EQ(newBytes, apptest::ReadFileBytes(installDir + "data\\big.pak"));
    EXPECT_EQ(1, flow.handovers);
    const apptest::FileRequests files = apptest::RequestsFor(mirror + "data/big.pak");
    EXPECT_GE(files.ranged, 1);
    EXPECT_EQ(0, files.whole);
    EXPECT_EQ(1, apptest::RequestsFor(mirror + "data/big.pak.zst").whole);
    EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.totalBytes);
    EXPECT_EQ(static_cast<int64_t>(copy.size()), flow.completedBytes);
    // The log names the way that comes next.
    EXPECT_TRUE(Logged("data/big.pak: compressed copy after all ("));
    EXPECT_FALSE(Logged("whole file after all"));
}

// A delta whose lacking groups come as their frames of the compressed copy (named with its frame
// table): fewer bytes than the file's own ranges, and a delta the plan takes even where the file's
// ranges would cost more than the whole copy. Frames that must not become the file fail the delta as a
// failed range does (the whole copy next, then the file itself), a table that does not fit leaves the
// ranges to the file, and a run with nothing good anywhere leaves the old file as it was.
TEST_F(CompressedCopyWorkflowTest, LackingGroupsComeAsFramesOfTheCopy) {
    const uint32_t kGroupBytes = 8 * 4096;
    const std::string newBytes = GameFile(19 * kGroupBytes + 5000, 7);
    const std::string other = GameFile(newBytes.size(), 8);
    const auto oldWith = [&](size_t firstGroup, size_t lastGroup) {  // newBytes but for these groups
        std::string b = newBytes;
        b.replace(firstGroup * kGroupBytes, (lastGroup - firstGroup) * kGroupBytes, other, 0,
                  (lastGroup - firstGroup) * kGroupBytes);
        return b;
    };
    const std::string fewNew = oldWith(5, 10), mostNew = oldWith(2, 17);
    const std::string index = apptest::IndexBytes(newBytes, 4096, 8);
    const std::string copy = apptest::FramedCopy(newBytes, kGroupBytes);
    FrameTable table;
    {
        BlockIndex parsed;
        std::string error;
        ASSERT_TRUE(ParseBlockIndex(index, parsed, error)) << error;
        const size_t tableLen = static_cast<size_t>(FrameTableSize(parsed.groups.size()));
        ASSERT_TRUE(ParseFrameTable(copy.substr(0, tableLen), parsed, copy.size(), table, error)) << error;
    }
    const int64_t tableLen = static_cast<int64_t>(table.offset[0]);
    std::vector<uint32_t> lengths;
    for (size_t g = 0; g + 1 < table.offset.size(); ++g) lengths.push_back(static_cast<uint32_t>(table.FrameLength(g)));
    std::string corrupt = copy;
    for (uint64_t at = table.offset[7] + 10; at < table.offset[7] + 60; ++at) corrupt[at] ^= 0x41;
    std::vector<uint32_t> shifted = lengths;
    --shifted[6], ++shifted[7];
    std::string longer = copy;  // frame 6 holds group 6 and the start of group 7, frame 7 the rest
    {
        std::string frames = copy.substr(0, static_cast<size_t>(table.offset[6]));
        frames.erase(0, static_cast<size_t>(tableLen));
        std::vector<uint32_t> cut(lengths.begin(), lengths.begin() + 6);
        for (const auto& piece : {std::make_pair(6 * kGroupBytes, kGroupBytes + 100), std::make_pair(7 * kGroupBytes + 100, kGroupBytes - 100)}) {
            const std::string frame = testenv::ZstdFrames(newBytes.substr(piece.first, piece.second), piece.second);
            frames += frame;
            cut.push_back(static_cast<uint32_t>(frame.size()));
        }
        frames += copy.substr(static_cast<size_t>(table.offset[8]));
        cut.insert(cut.end(), lengths.begin() + 8, lengths.end());
        longer = SerializeFrameTable(kGroupBytes, newBytes.size(), cut) + frames;
    }
    const std::string otherTable = SerializeFrameTable(kGroupBytes / 2, newBytes.size(), lengths) + copy.substr(tableLen);
    const std::string shiftedCopy = SerializeFrameTable(kGroupBytes, newBytes.size(), shifted) + copy.substr(tableLen);
    const uint64_t plainBytes = 5 * kGroupBytes;
    const struct Case {
        const char* what;
        const std::string* old;
        const std::string* served;  // as the copy
        int64_t tableLen;           // named in the manifest; 0: none
        const char* fault;          // on the copy once the plan is made
        bool fileServed;
        bool delta;                 // the plan takes the delta
        bool viaFrames;             // the delta came whole, by frames
        const char* logged;
        int copyRanges = -1;        // range requests of the copy; -1: not counted
    } cases[] = {
        {"frames", &fewNew, &copy, tableLen, "", true, true, true, "bytes to fetch ("},
        {"no table named: the file's ranges", &fewNew, &copy, 0, "", true, true, false, ""},
        {"most groups new, by frames", &mostNew, &copy, tableLen, "", true, true, true, ""},
        {"most groups new, no table: the whole copy", &mostNew, &copy, 0, "", true, false, false,
         "data/big.pak: compressed copy 0."},
        {"corrupt frame", &fewNew, &corrupt, tableLen, "", true, true, false, "corrupt frame"},
        // Its window (that of a frame longer than a group) is refused before any byte comes out.
        {"frame of the wrong length", &fewNew, &longer, tableLen, "", true, true, false, "(range 163840 failed: corrupt frame"},
        {"wrong offsets in the table", &fewNew, &shiftedCopy, tableLen, "", true, true, false, "the table's length"},
        {"frames answered whole", &fewNew, &copy, tableLen, "norange", true, true, false, "compressed copy after all (range"},
        {"frames answered from elsewhere", &fewNew, &copy, tableLen, "shifted", true, true, false,
         "compressed copy after all (range"},
        {"frames answered short", &fewNew, &copy, tableLen, "close&arg=100", true, true, false, "compressed copy after all (range"},
        {"table of other groups", &fewNew, &otherTable, tableLen, "", true, true, false,
         "no frames of the compressed copy (frames not cut as the index's groups)", 1},
        // A length the index's groups cannot have is not even asked for (a manifest cannot make it read more).
        {"table's length misstated", &fewNew, &copy, static_cast<int64_t>(copy.size() - 1), "", true, true, false,
         "no frames of the compressed copy (frame table size does not fit the index)", 0},
        {"bad frames and no file", &fewNew, &corrupt, tableLen, "", false, true, false, "corrupt frame"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/f" + std::to_string(++n) + "/";
        const std::string copyPath = mirror + "data/big.pak.zst";
        if (c.fileServed) apptest::Serve(mirror + "data/big.pak", newBytes);
        apptest::Serve(copyPath, *c.served);
        apptest::Serve(mirror + "data/big.pak.blockindex", index);
        apptest::WriteFileBytes(installDir + "data\\big.pak", *c.old);
        std::string members = CopyMembers(*c.served, testenv::Sha256Hex(*c.served));
        if (c.tableLen) members += ",\"zstdTableLen\":" + std::to_string(c.tableLen);
        Run(mirror, IndexedEntry(newBytes, index, members), [&] {
            if (*c.fault) apptest::ServerGet("/__fault?path=" + copyPath + "&kind=" + c.fault);
        });
        ASSERT_EQ(1u, flow.tasks.size());
        EXPECT_EQ(c.delta, flow.tasks[0].delta != nullptr);
        const bool updated = c.fileServed || c.served != &corrupt;
        EXPECT_EQ(updated ? newBytes : *c.old, apptest::ReadFileBytes(installDir + "data\\big.pak"));
        EXPECT_FALSE(apptest::PathExists(installDir + "data\\big.pak.korvane-new"));
        const apptest::FileRequests copies = apptest::RequestsFor(copyPath);
        const apptest::FileRequests files = apptest::RequestsFor(mirror + "data/big.pak");
        if (c.viaFrames) {
            ASSERT_NE(nullptr, flow.tasks[0].delta);
            // The table, then each run of frames: ranges of the copy only, fewer bytes than the file's ranges.
            EXPECT_EQ(0, copies.whole);
            EXPECT_EQ(0, files.whole + files.ranged);
            EXPECT_GE(copies.ranged, 2);
            EXPECT_LT(copies.bytes, static_cast<int64_t>(c.old == &fewNew ? plainBytes : 15 * kGroupBytes) * 3 / 4);
            EXPECT_EQ(copies.bytes - tableLen, flow.totalBytes);  // the bar counts the frames' bytes
            EXPECT_EQ(flow.totalBytes, flow.completedBytes);
            EXPECT_EQ(static_cast<uint64_t>(flow.totalBytes), flow.tasks[0].delta->plan.fetchBytes);
        } else if (!c.delta) {
            // The whole copy, its table passed over as by any zstd decoder: the file never asked for.
            EXPECT_EQ(1, copies.whole);
            EXPECT_EQ(0, files.whole + files.ranged);
        } else if (c.delta && !c.tableLen) {
            EXPECT_EQ(0, copies.whole + copies.ranged);
            EXPECT_EQ(static_cast<int64_t>(plainBytes), files.bytes);
        }
        if (*c.logged) EXPECT_TRUE(Logged(c.logged)) << c.logged;
        if (c.copyRanges >= 0) EXPECT_EQ(c.copyRanges, copies.ranged);
        flow.handovers = 0;
        flow.endings.clear();
    }
}

// What a prepared delta costs counts its ranges as they come: frames by their compressed bytes, and
// the groups they bring decompressed as a compressed copy is.
TEST(PreparedDeltaCost, FramesCountTheirBytesAndTheirDecompression) {
    Asset asset;
    asset.len = 10 << 20;
    PreparedDelta delta;
    delta.indexBytes = 1000;
    delta.plan.missing = {{0, 4 << 20}, {6 << 20, 1 << 20}};
    delta.plan.missingBytes = delta.plan.fetchBytes = 5 << 20;
    const FileWays plain = PreparedDeltaWays(asset, delta);
    delta.plan.packed = {{500, 1 << 20}, {0, 0}};  // the first range as 1 MiB of frames
    delta.plan.fetchBytes = (1 << 20) + (1 << 20);
    const FileWays framed = PreparedDeltaWays(asset, delta);
    EXPECT_EQ(1000 + (5 << 20), plain.deltaFetchBytes);
    EXPECT_EQ(1000 + (2 << 20), framed.deltaFetchBytes);
    EXPECT_DOUBLE_EQ(plain.deltaLocalSeconds + (4 << 20) / framed.decompressBytesPerSecond, framed.deltaLocalSeconds);
}

// The 52,428,800-byte choice between the files and the installer weighs the bytes really fetched: a
// 60 MB file whose compressed copy is 20 MB is a file update, and the bar counts the copy's bytes.
TEST_F(CompressedCopyWorkflowTest, InstallerChoiceWeighsTheCopy) {
    const std::string sha = testenv::Sha256Hex("a copy");
    const struct {
        int64_t copyLen;  // 0: no copy named
        bool installer;
    } cases[] = {{20000000, false}, {0, true}, {55000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyLen);
        const std::string members =
            c.copyLen ? ",\"zstd\":\"big.pak.zst\",\"zstdLen\":" + std::to_string(c.copyLen) + ",\"zstdSha256\":\"" + sha + "\"" : "";
        flow.manifestText = "{\"assets\":{\"big.pak\":{\"len\":60000000,\"md5\":\"" + testenv::Md5Hex("x") + "\"" +
                            members + "}}}";
        flow.tasks.clear();
        ASSERT_EQ(1, flow.PlanFileUpdate());
        EXPECT_EQ(c.installer, flow.tasks[0].name == kInstallerName);
        if (!c.installer) EXPECT_EQ(c.copyLen, flow.totalBytes);
    }
}

}  // namespace
