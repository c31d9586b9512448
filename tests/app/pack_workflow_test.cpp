// Changed files that lie in packs: fetched by range, split into their files, and every fault of a
// pack ending in the files' own downloads instead of a failed run.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "DebugTrace.h"
#include "PackPlan.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"
#include "app_test_util.h"
#include "delta_files.h"
#include "recording_workflow.h"
#include "install_dir.h"
#include "zstd_frames.h"

using apptest::RandomBytes;
using apptest::RequestsFor;
using apptest::ServerGet;

namespace {

typedef apptest::RecordingWorkflow PackRunFlow;

// The run handed the window its completion and ended with no message.
void ExpectCompleted(PackRunFlow& run) {
    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, run.Handovers());
    EXPECT_TRUE(run.Endings().empty());
}

std::string Url(const std::string& path) { return testenv::ServerUrl() + path; }

// A release of small files laid end to end in one pack, as the publisher writes it.
struct PackedRelease {
    std::vector<std::string> names, bytes;
    std::vector<int64_t> offsets;
    std::string pack;
    // seed: releases of different seeds share no file.
    explicit PackedRelease(int files, unsigned seed = 0, size_t size = 3000) {
        for (int i = 0; i < files; ++i) {
            names.push_back("data\\f" + std::to_string(i) + ".lua");
            bytes.push_back(RandomBytes(size + static_cast<size_t>(i), seed * 1000 + static_cast<unsigned>(i + 1)));
            offsets.push_back(static_cast<int64_t>(pack.size()));
            pack += bytes.back();
        }
    }
    // With members: each entry names the pack and its offset.
    std::string Manifest(bool members) const {
        std::string json = "{\"assets\":{";
        for (size_t i = 0; i < names.size(); ++i) {
            json += (i ? "," : "") + std::string("\"") + apptest::JsonEscape(names[i]) + "\":{\"len\":" +
                    std::to_string(bytes[i].size()) + ",\"md5\":\"" + testenv::Md5Hex(bytes[i]) + "\"";
            if (members) json += ",\"pack\":\"packs/p1.pack\",\"packOffset\":" + std::to_string(offsets[i]);
            json += "}";
        }
        return json + "}}";
    }
    void ServeFiles(const std::string& mirror) const {
        for (size_t i = 0; i < names.size(); ++i) apptest::Serve(mirror + apptest::Slashes(names[i], '/'), bytes[i]);
    }
};

// The release's files as text that compresses (same sizes, so the same offsets), and its compressed
// pack: each file its own zstd frames, laid end to end. frames[i] may be swapped before Build.
struct FramedPack {
    std::vector<std::string> frames;
    std::vector<int64_t> offsets;
    std::string pack;
    explicit FramedPack(PackedRelease& release) {
        release.pack.clear();
        for (size_t i = 0; i < release.bytes.size(); ++i) {
            // Seeded by the random bytes it replaces, so releases of different seeds still share no file.
            const std::string seed = testenv::Md5Hex(release.bytes[i]).substr(0, 12);
            std::string text;
            while (text.size() < release.bytes[i].size()) text += "print(" + seed + ", " + std::to_string(text.size()) + ")\n";
            release.bytes[i] = text.substr(0, release.bytes[i].size());
            release.pack += release.bytes[i];
            frames.push_back(testenv::ZstdFrames(release.bytes[i], 1 << 20));
        }
        Build();
    }
    void Build() {
        pack.clear();
        offsets.clear();
        for (const std::string& f : frames) {
            offsets.push_back(static_cast<int64_t>(pack.size()));
            pack += f;
        }
    }
    // The manifest with each entry naming its frames too, and its compressed copy where copies.
    std::string Manifest(const PackedRelease& release, bool copies) const {
        std::string json = release.Manifest(true);
        for (size_t i = 0; i < release.names.size(); ++i) {
            const std::string entry = "\"md5\":\"" + testenv::Md5Hex(release.bytes[i]) + "\"";
            std::string members = ",\"zstdPack\":\"packs/p1.pack.zst\",\"zstdPackOffset\":" + std::to_string(offsets[i]) +
                                  ",\"zstdPackLen\":" + std::to_string(frames[i].size());
            if (copies) {
                const std::string copy = testenv::ZstdFrames(release.bytes[i], 1 << 20);
                members += ",\"zstd\":\"" + apptest::JsonEscape(apptest::Slashes(release.names[i], '/')) +
                           ".zst\",\"zstdLen\":" + std::to_string(copy.size()) + ",\"zstdSha256\":\"" +
                           testenv::Sha256Hex(copy) + "\"";
            }
            json.replace(json.find(entry), entry.size(), entry + members);
        }
        return json;
    }
    void ServeCopies(const std::string& mirror, const PackedRelease& release) const {
        for (size_t i = 0; i < release.names.size(); ++i)
            apptest::Serve(mirror + apptest::Slashes(release.names[i], '/') + ".zst",
                           testenv::ZstdFrames(release.bytes[i], 1 << 20));
    }
};

class PackWorkflowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadMd5Provider());
        static int counter = 0;
        tag = "/pk" + std::to_string(++counter);
        installDir = temp.Sub("QELO\\");
        ASSERT_TRUE(apptest::MakeFolders(installDir));
        install.Set(installDir);
        ServerGet("/__reset");
        activeDialog = &flow;
    }
    void TearDown() override { activeDialog = nullptr; }

    // Plans from the manifest as the version check would and runs the downloads on run (by default the
    // test's flow); mirrors[0] served it. tasks: how many the plan must have, 0: any.
    void Run(const std::string& manifest, const std::vector<std::string>& mirrors, PackRunFlow* run = nullptr,
             int tasks = 0) {
        PackRunFlow& on = run ? *run : flow;
        activeDialog = &on;
        apptest::WriteFileBytes(installDir + "gameFiles.dat", manifest);
        on.manifestText = manifest;
        for (const std::string& m : mirrors) on.mirrors.push_back(Url(m));
        ASSERT_TRUE(CopyBounded(on.mirrorUrl, sizeof on.mirrorUrl, Url(mirrors[0])));
        const int planned = on.PlanFileUpdate();
        if (tasks) EXPECT_EQ(tasks, planned);
        EXPECT_GT(planned, 0);
        on.RunDownloads();
        activeDialog = &flow;
    }
    int FileRequestsOf(const std::string& mirror, const PackedRelease& release) {
        int n = 0;
        for (const std::string& name : release.names) n += RequestsFor(mirror + apptest::Slashes(name, '/')).whole;
        return n;
    }

    testenv::TempDir temp{"pk"};
    testenv::InstallDirOverride install{temp.Path()};
    std::string tag;
    std::string installDir;
    PackRunFlow flow;
};

// Which files changed decides the ranges: all of them, one, or a few scattered ones.
TEST_F(PackWorkflowTest, ChangedFilesComeInFewRangesOfThePack) {
    const struct {
        const char* what;
        std::vector<int> changed;  // the others are installed already
        int mostRanges;
    } cases[] = {
        {"every file of the pack", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 4},
        {"one file", {5}, 1},
        {"scattered files", {1, 6, 10}, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/m" + std::to_string(++n) + "/";
        const PackedRelease release(12, static_cast<unsigned>(n));
        release.ServeFiles(mirror);
        apptest::Serve(mirror + "packs/p1.pack", release.pack);
        int64_t changedBytes = 0;
        for (size_t i = 0; i < release.names.size(); ++i) {
            const bool changed = std::count(c.changed.begin(), c.changed.end(), static_cast<int>(i)) > 0;
            apptest::WriteFileBytes(installDir + release.names[i], changed ? "old" : release.bytes[i]);
            if (changed) changedBytes += static_cast<int64_t>(release.bytes[i].size());
        }
        PackRunFlow run;
        Run(release.Manifest(true), {mirror}, &run, static_cast<int>(c.changed.size()));

        ExpectCompleted(run);
        for (size_t i = 0; i < release.names.size(); ++i)
            EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
        const apptest::FileRequests pack = RequestsFor(mirror + "packs/p1.pack");
        EXPECT_EQ(0, pack.whole);
        EXPECT_GE(c.mostRanges, pack.ranged);
        EXPECT_LE(1, pack.ranged);
        EXPECT_EQ(0, FileRequestsOf(mirror, release));
        // Only the changed files' bytes and what lies between them; the bar ends at what was checked.
        EXPECT_GE(pack.bytes, changedBytes);
        EXPECT_LE(pack.bytes, static_cast<int64_t>(release.pack.size()));
        EXPECT_EQ(changedBytes, run.completedBytes);
        EXPECT_EQ(run.totalBytes, run.completedBytes);
        EXPECT_FALSE(apptest::PathExists(installDir + release.names[c.changed[0]] + ".korvane-new"));
    }
}

// Whatever goes wrong with a pack, its files come one by one and the run succeeds.
TEST_F(PackWorkflowTest, APackThatFailsFallsBackToTheFilesOwnDownloads) {
    const struct {
        const char* what;
        const char* fault;  // on the pack
        bool flipInFile3;   // a byte of file 3 inside the pack
        int fileRequests;   // downloads of single files
    } cases[] = {
        {"pack missing", "404", false, 8},
        {"whole pack answered to a range", "norange", false, 8},
        {"Content-Range of other bytes", "shifted", false, 8},
        {"Content-Range of another total", "total", false, 0},  // the pack's size is not promised
        {"byte flipped inside one file", "", true, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/f" + std::to_string(++n) + "/";
        const PackedRelease release(8, static_cast<unsigned>(n));
        release.ServeFiles(mirror);
        std::string pack = release.pack;
        if (c.flipInFile3) pack[static_cast<size_t>(release.offsets[3]) + 10] ^= 0x40;
        apptest::Serve(mirror + "packs/p1.pack", pack);
        if (*c.fault) ServerGet("/__fault?path=" + mirror + "packs/p1.pack&kind=" + c.fault);
        PackRunFlow run;
        Run(release.Manifest(true), {mirror}, &run, 8);

        ExpectCompleted(run);
        for (size_t i = 0; i < release.names.size(); ++i)
            EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
        EXPECT_EQ(c.fileRequests, FileRequestsOf(mirror, release));
        if (c.flipInFile3) {
            EXPECT_EQ(1, RequestsFor(mirror + "data/f3.lua").whole);
        }
        EXPECT_EQ(run.totalBytes, run.completedBytes);
    }
}

// A range broken inside a file continues from that file's offset; the files before it stay.
TEST_F(PackWorkflowTest, ARangeCutInsideAFileContinuesFromThatFile) {
    const std::string mirror = tag + "/cut/";
    const PackedRelease release(8);  // four ranges of two files each
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    // The first range answered breaks halfway into its second file.
    ServerGet("/__fault?path=" + mirror + "packs/p1.pack&kind=close&arg=4500&times=1");
    Run(release.Manifest(true), {mirror});

    ExpectCompleted(flow);
    for (size_t i = 0; i < release.names.size(); ++i)
        EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
    const apptest::FileRequests pack = RequestsFor(mirror + "packs/p1.pack");
    EXPECT_EQ(5, pack.ranged);
    EXPECT_EQ(0, FileRequestsOf(mirror, release));
    // The resumed range is exactly one second file of a pair.
    std::vector<std::string> seconds;
    for (size_t i = 1; i < release.names.size(); i += 2)
        seconds.push_back("bytes=" + std::to_string(release.offsets[i]) + "-" +
                          std::to_string(release.offsets[i] + static_cast<int64_t>(release.bytes[i].size()) - 1));
    int resumed = 0;
    for (const std::string& r : pack.ranges) resumed += std::count(seconds.begin(), seconds.end(), r) > 0 ? 1 : 0;
    EXPECT_EQ(1, resumed);
    EXPECT_EQ(flow.totalBytes, flow.completedBytes);
}

// The bar moves while ranges arrive, by the files checked, never back and never past the total.
TEST_F(PackWorkflowTest, ProgressCountsCheckedFilesWhileRangesArrive) {
    const std::string mirror = tag + "/bar/";
    const PackedRelease release(16, 5);
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    ServerGet("/__fault?path=" + mirror + "packs/p1.pack&kind=drip&arg=30000");
    apptest::ShownProgress shown;
    Run(release.Manifest(true), {mirror});
    const std::vector<int64_t> figures = shown.Figures();

    ExpectCompleted(flow);
    ASSERT_FALSE(figures.empty());
    for (size_t i = 1; i < figures.size(); ++i) EXPECT_LE(figures[i - 1], figures[i]) << i;
    EXPECT_EQ(flow.totalBytes, figures.back());
    const size_t between = static_cast<size_t>(std::count_if(figures.begin(), figures.end(), [&](int64_t shown) {
        return shown > 0 && shown < flow.totalBytes;
    }));
    EXPECT_GE(between, 2u);
}

// A mirror without the pack: the next mirror's copy brings the files; none is fetched on its own.
TEST_F(PackWorkflowTest, APackMissingFromOneMirrorComesFromTheNext) {
    const std::string first = tag + "/one/", second = tag + "/two/";
    const PackedRelease release(6);
    release.ServeFiles(first);
    release.ServeFiles(second);
    apptest::Serve(second + "packs/p1.pack", release.pack);
    Run(release.Manifest(true), {first, second});

    ExpectCompleted(flow);
    for (size_t i = 0; i < release.names.size(); ++i)
        EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
    EXPECT_LE(1, RequestsFor(first + "packs/p1.pack").ranged);
    EXPECT_LE(1, RequestsFor(second + "packs/p1.pack").ranged);
    EXPECT_EQ(0, FileRequestsOf(first, release) + FileRequestsOf(second, release));
}

// A file with a compressed copy as well comes from its pack, with no request of its own, and the bar
// counts the file's bytes, not the copy's it planned with.
TEST_F(PackWorkflowTest, APackedFileWithACompressedCopyComesFromThePack) {
    const std::string mirror = tag + "/zst/";
    const PackedRelease release(4, 21, 20000);
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    std::string manifest = release.Manifest(true);
    for (size_t i = 0; i < release.names.size(); ++i) {
        const std::string entry = "\"md5\":\"" + testenv::Md5Hex(release.bytes[i]) + "\"";
        manifest.replace(manifest.find(entry), entry.size(),
                         entry + ",\"zstd\":\"" + apptest::JsonEscape(release.names[i]) + ".zst\",\"zstdLen\":5000," +
                             "\"zstdSha256\":\"" + std::string(64, 'a') + "\"");
    }
    Run(manifest, {mirror});

    ExpectCompleted(flow);
    for (size_t i = 0; i < release.names.size(); ++i) {
        EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
        EXPECT_EQ(0, RequestsFor(mirror + apptest::Slashes(release.names[i], '/') + ".zst").whole) << i;
    }
    EXPECT_EQ(static_cast<int64_t>(release.pack.size()), flow.totalBytes);
    EXPECT_EQ(flow.totalBytes, flow.completedBytes);
}

// A manifest that names no packs is fetched file by file, as before.
TEST_F(PackWorkflowTest, AManifestWithoutPacksFetchesEachFile) {
    const std::string mirror = tag + "/old/";
    const PackedRelease release(5);
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    Run(release.Manifest(false), {mirror});

    ExpectCompleted(flow);
    EXPECT_EQ(5, FileRequestsOf(mirror, release));
    const apptest::FileRequests pack = RequestsFor(mirror + "packs/p1.pack");
    EXPECT_EQ(0, pack.ranged + pack.whole);
}

}  // namespace

namespace {

// The range that did not bring a file counts as one of its attempts: four of its own remain.
TEST_F(PackWorkflowTest, AFailedRangeIsOneOfTheFilesAttempts) {
    const std::string mirror = tag + "/att/";
    const PackedRelease release(2, 77);
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    ServerGet("/__fault?path=" + mirror + "packs/p1.pack&kind=404");
    ServerGet("/__fault?path=" + mirror + "data/f0.lua&kind=500");
    Run(release.Manifest(true), {mirror});

    EXPECT_EQ(std::vector<std::string>{std::string(kDownloadErrorCaption) + "|" + kDownloadFailedText}, flow.Endings());
    EXPECT_TRUE(flow.Handovers().empty());
    EXPECT_EQ(kDownloadAttempts - 1, RequestsFor(mirror + "data/f0.lua").whole);
}

}  // namespace

namespace {

std::vector<std::string>& LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

// The bytes a pack's ranges would fetch between wanted files count in the plan's limit: files far apart
// in a pack make it an installer run, not joins that fetch more than the limit allows.
TEST_F(PackWorkflowTest, GapsBetweenPackedFilesCountInThePlansLimit) {
    const struct {
        const char* what;
        int64_t spacing;  // from one file's start to the next one's
        bool installer;
    } cases[] = {
        {"gaps the joins take add up past the limit", kDefaultJoinGap + 10, true},
        {"gaps too wide to join cost no bytes", kDefaultJoinGap + 11, false},
    };
    const int files = 250;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string json = "{\"assets\":{";
        for (int i = 0; i < files; ++i)
            json += (i ? "," : "") + std::string("\"data\\\\g") + std::to_string(i) +
                    ".lua\":{\"len\":10,\"md5\":\"" + testenv::Md5Hex(std::to_string(i)) +
                    "\",\"pack\":\"packs/p1.pack\",\"packOffset\":" + std::to_string(i * c.spacing) + "}";
        json += "}}";
        PackRunFlow plan;
        plan.manifestText = json;
        apptest::WriteFileBytes(installDir + "gameFiles.dat", json);
        const int planned = plan.PlanFileUpdate();
        if (c.installer) {
            EXPECT_EQ(1, planned);
            ASSERT_EQ(1u, plan.tasks.size());
            EXPECT_EQ(kInstallerName, plan.tasks[0].name);
        } else {
            EXPECT_EQ(files, planned);
            EXPECT_EQ(10 * files, plan.totalBytes);
        }
    }
}

// A whole staging file an earlier run left is put in place as it is; the pack does not bring it again.
TEST_F(PackWorkflowTest, AStagingFileLeftByAnEarlierRunIsPlacedFromTheDisk) {
    const std::string mirror = tag + "/left/";
    const PackedRelease release(6, 31);
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    for (size_t i = 0; i < release.names.size(); ++i) apptest::WriteFileBytes(installDir + release.names[i], "old");
    apptest::WriteFileBytes(installDir + release.names[2] + ".korvane-new", release.bytes[2]);
    LoggedLines().clear();
    SetDebugTraceSink([](const char* line) { LoggedLines().push_back(line); });
    Run(release.Manifest(true), {mirror});
    SetDebugTraceSink(nullptr);

    ExpectCompleted(flow);
    for (size_t i = 0; i < release.names.size(); ++i)
        EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
    const std::string placed = release.names[2] + ": complete from an earlier run";
    EXPECT_TRUE(std::any_of(LoggedLines().begin(), LoggedLines().end(),
                            [&](const std::string& line) { return line.find(placed) != std::string::npos; }));
    EXPECT_EQ(0, FileRequestsOf(mirror, release));
    EXPECT_EQ(flow.totalBytes, flow.completedBytes);
}

}  // namespace

namespace {

// A compressed pack brings the files as frames; whatever goes wrong with it or one of its frames sends
// only the files concerned their own ways: the compressed copy where the manifest names one.
TEST_F(PackWorkflowTest, ACompressedPackBringsItsFramesAndFaultsGoTheFilesOwnWays) {
    const struct {
        const char* what;
        const char* fault;  // on the compressed pack
        const char* frame;  // what becomes of file 3's frame: "", "flip", "longer", "shorter"
        bool copies;        // the manifest names each file's compressed copy
        int ownWays;        // files fetched on their own
    } cases[] = {
        {"round trip", "", "", true, 0},
        {"corrupt frame, its copy named", "", "flip", true, 1},
        {"corrupt frame, no copy", "", "flip", false, 1},
        {"frame one byte longer than the file", "", "longer", true, 1},
        {"frame one byte shorter than the file", "", "shorter", false, 1},
        {"compressed pack missing", "404", "", true, 8},
        {"whole compressed pack answered to a range", "norange", "", false, 8},
        {"Content-Range of other bytes", "shifted", "", true, 8},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mirror = tag + "/z" + std::to_string(++n) + "/";
        PackedRelease release(8, static_cast<unsigned>(40 + n), 6000);
        FramedPack framed(release);
        const std::string file3 = release.bytes[3];
        std::string& frame3 = framed.frames[3];
        if (std::string(c.frame) == "flip") frame3[frame3.size() / 2] ^= 0x21;
        if (std::string(c.frame) == "longer") frame3 = testenv::ZstdFrames(file3 + "-", 1 << 20);
        if (std::string(c.frame) == "shorter") frame3 = testenv::ZstdFrames(file3.substr(1), 1 << 20);
        framed.Build();
        release.ServeFiles(mirror);
        framed.ServeCopies(mirror, release);
        apptest::Serve(mirror + "packs/p1.pack", release.pack);
        apptest::Serve(mirror + "packs/p1.pack.zst", framed.pack);
        if (*c.fault) ServerGet("/__fault?path=" + mirror + "packs/p1.pack.zst&kind=" + c.fault);
        PackRunFlow run;
        Run(framed.Manifest(release, c.copies), {mirror}, &run, 8);

        ExpectCompleted(run);
        for (size_t i = 0; i < release.names.size(); ++i)
            EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
        int copies = 0;
        for (const std::string& name : release.names)
            copies += RequestsFor(mirror + apptest::Slashes(name, '/') + ".zst").whole;
        EXPECT_EQ(c.ownWays, c.copies ? copies : FileRequestsOf(mirror, release));
        EXPECT_EQ(0, c.copies ? FileRequestsOf(mirror, release) : copies);
        if (*c.frame) {
            EXPECT_EQ(1, c.copies ? RequestsFor(mirror + "data/f3.lua.zst").whole
                                  : RequestsFor(mirror + "data/f3.lua").whole);
        }
        const apptest::FileRequests plain = RequestsFor(mirror + "packs/p1.pack");
        EXPECT_EQ(0, plain.ranged + plain.whole);
        const apptest::FileRequests zpack = RequestsFor(mirror + "packs/p1.pack.zst");
        EXPECT_LE(1, zpack.ranged);
        if (!*c.fault) {
            EXPECT_EQ(0, zpack.whole);
            // Only frames crossed the wire: far fewer bytes than the files.
            EXPECT_EQ(static_cast<int64_t>(framed.pack.size()), zpack.bytes);
            EXPECT_LT(3 * zpack.bytes, static_cast<int64_t>(release.pack.size()));
        }
        EXPECT_EQ(run.totalBytes, run.completedBytes);
    }
}

// A manifest that names only the plain packs is read as before, whatever else lies on the mirror.
TEST_F(PackWorkflowTest, AManifestWithPlainPacksOnlyTakesThePlainPack) {
    const std::string mirror = tag + "/plain/";
    PackedRelease release(6, 61, 5000);
    const FramedPack framed(release);
    release.ServeFiles(mirror);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    apptest::Serve(mirror + "packs/p1.pack.zst", framed.pack);
    Run(release.Manifest(true), {mirror}, nullptr, 6);

    ExpectCompleted(flow);
    for (size_t i = 0; i < release.names.size(); ++i)
        EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
    EXPECT_LE(1, RequestsFor(mirror + "packs/p1.pack").ranged);
    const apptest::FileRequests zpack = RequestsFor(mirror + "packs/p1.pack.zst");
    EXPECT_EQ(0, zpack.ranged + zpack.whole);
    EXPECT_EQ(0, FileRequestsOf(mirror, release));
}

// In a plain pack, a file whose compressed copy saves more than the line carries in a round trip comes
// alone as that copy; its small neighbour, whose copy saves little, stays with the pack.
TEST_F(PackWorkflowTest, APackedFileWhoseCopyIsQuickerAloneComesAsItsCopy) {
    const std::string mirror = tag + "/alone/";
    PackedRelease release(2, 71, 3000);
    release.bytes[1] = std::string(900 * 1024, 'k');
    release.pack = release.bytes[0] + release.bytes[1];
    FramedPack copies(release);  // text of the same sizes, and its frames as the copies
    release.ServeFiles(mirror);
    copies.ServeCopies(mirror, release);
    apptest::Serve(mirror + "packs/p1.pack", release.pack);
    std::string manifest = copies.Manifest(release, true);
    // No compressed pack here: only the plain one and the copies.
    for (size_t at; (at = manifest.find(",\"zstdPack\":")) != std::string::npos;)
        manifest.erase(at, manifest.find(",\"zstd\":", at) - at);
    Run(manifest, {mirror}, nullptr, 2);

    ExpectCompleted(flow);
    for (size_t i = 0; i < release.names.size(); ++i)
        EXPECT_TRUE(release.bytes[i] == apptest::ReadFileBytes(installDir + release.names[i])) << i;
    EXPECT_EQ(1, RequestsFor(mirror + "data/f1.lua.zst").whole);
    EXPECT_EQ(0, RequestsFor(mirror + "data/f0.lua.zst").whole);
    const apptest::FileRequests pack = RequestsFor(mirror + "packs/p1.pack");
    EXPECT_EQ(1, pack.ranged);
    EXPECT_EQ(static_cast<int64_t>(release.bytes[0].size()), pack.bytes);
    EXPECT_EQ(0, FileRequestsOf(mirror, release));
    EXPECT_EQ(flow.totalBytes, flow.completedBytes);
}

}  // namespace
