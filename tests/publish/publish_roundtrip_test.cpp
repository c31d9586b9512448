// Releases made by the publisher (tests/publish/make_fixture.py), served over loopback and read by the
// update engine exactly as the updater reads them: the manifest loads, an identical installation has
// nothing to fetch, an edited release asks for exactly the edited files, and a 1 GiB file survives.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DecompressedFile.h"
#include "DigestSink.h"
#include "FileUtils.h"
#include "Md5OfFile.h"
#include "HttpDownload.h"
#include "MirrorUrl.h"
#include "ModuleManifest.h"
#include "ReleaseTrust.h"
#include "Transfer.h"
#include "UpdateText.h"
#include "delta_files.h"
#include "install_dir.h"
#include "recording_workflow.h"
#include "temp_dir.h"
#include "test_env.h"
#include "test_files.h"

namespace {

using testenv::Wide;

// Copies a folder tree; with link the files become hard links (the served copy of a 1 GiB release
// then costs no disk), falling back to a copy where links are not possible.
bool CopyTree(const std::wstring& from, const std::wstring& to, bool link) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring src = from + L"\\" + name, dst = to + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyTree(src, dst, link) && ok;
        } else if (!(link && CreateHardLinkW(dst.c_str(), src.c_str(), nullptr))) {
            ok = CopyFileW(src.c_str(), dst.c_str(), FALSE) && ok;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return ok;
}

std::string Fixture(const std::string& rel) {
    std::string p = std::string(KORVANE_PUBLISH_FIXTURE) + "/" + rel;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::set<std::string> Keys(const DiffMap& diff) {
    std::set<std::string> keys;
    for (const auto& entry : diff) keys.insert(entry.first);
    return keys;
}

class PublishedRelease : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LoadMd5Provider());
        ASSERT_FALSE(testenv::ServerUrl().empty()) << "needs the loopback server (WITH_SERVER)";
        ASSERT_TRUE(CopyTree(Wide(Fixture("out/qelo-pc-update")), Wide(testenv::ServedDir() + "\\qelo-pc-update"), true));
    }

    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        install_ = temp_.Path() + "\\";
        installOverride_.Set(install_);
        ASSERT_EQ(install_, GetInstallDir());
    }

    static std::string Mirror(const std::string& folder) {
        return testenv::ServerUrl() + "/qelo-pc-update/files/" + folder + "/";
    }

    // Fetches the mirror's manifest the way the version check does and loads it.
    ModuleManifest FetchManifest(const std::string& folder) {
        const std::string local = install_ + "gameFiles.dat";
        char query[128];
        std::snprintf(query, sizeof query, "gameFiles.txt?time=%lld", static_cast<long long>(std::time(nullptr)));
        EXPECT_EQ(0, HttpDownload(Mirror(folder), query, local, nullptr, nullptr));
        ModuleManifest manifest(local);
        DeleteFileW(Wide(local).c_str());
        return manifest;
    }

    // The first release installed, then planned from the mirror's manifest as the version check would
    // (planned: how many files the plan must fetch) and its downloads run on flow.
    void UpdateFirstReleaseFrom(const std::string& folder, apptest::RecordingWorkflow& flow, int planned) {
        ASSERT_TRUE(CopyTree(Wide(Fixture("game-v1")), Wide(install_.substr(0, install_.size() - 1)), false));
        activeDialog = &flow;
        ASSERT_EQ(0, HttpDownload(Mirror(folder), "gameFiles.txt", install_ + "gameFiles.dat", nullptr, nullptr));
        flow.manifestText = testenv::ReadFileBytes(install_ + "gameFiles.dat");
        flow.mirrors = {Mirror(folder)};
        ASSERT_TRUE(CopyBounded(flow.mirrorUrl, sizeof flow.mirrorUrl, Mirror(folder)));
        ASSERT_EQ(planned, flow.PlanFileUpdate());
        flow.RunDownloads();
        activeDialog = nullptr;
    }

    testenv::TempDir temp_{"install"};
    testenv::InstallDirOverride installOverride_;
    std::string install_;
};

TEST_F(PublishedRelease, IdenticalInstallationHasNothingToFetch) {
    ASSERT_TRUE(CopyTree(Wide(Fixture("game-v1")), Wide(install_.substr(0, install_.size() - 1)), false));
    ModuleManifest manifest = FetchManifest("v1");
    ASSERT_TRUE(manifest.loaded);
    EXPECT_EQ(ListFilesRecursive(install_.substr(0, install_.size() - 1)).size(), manifest.assets.size());
    EXPECT_EQ(1u, manifest.assets.count(u8"数据\\存档.dat"));

    DiffMap diff = manifest.genDiff();
    EXPECT_TRUE(diff.empty()) << diff.begin()->first;
    EXPECT_EQ(0, manifest.totalDiffSize);

    // An edit on the player's side is found, and only that file.
    ASSERT_TRUE(testenv::WriteFileBytes(install_ + u8"sound\\音效#1.ogg", "damaged"));
    DeleteFileW(Wide(install_ + "maps\\level 1.map").c_str());
    diff = manifest.genDiff();
    EXPECT_EQ((std::set<std::string>{"maps\\level 1.map", u8"sound\\音效#1.ogg"}), Keys(diff));
}

TEST_F(PublishedRelease, EditedReleaseAsksForExactlyTheEditedFilesAndThenNothing) {
    ASSERT_TRUE(CopyTree(Wide(Fixture("game-v1")), Wide(install_.substr(0, install_.size() - 1)), false));
    ModuleManifest manifest = FetchManifest("v2");
    ASSERT_TRUE(manifest.loaded);

    DiffMap diff = manifest.genDiff();
    std::vector<std::string> expected = ReadLines(Fixture("expected-v2.txt"));
    ASSERT_EQ(4u, expected.size());
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()), Keys(diff));
    int64_t total = 0;
    for (const auto& entry : diff) total += entry.second.len;
    EXPECT_EQ(total, manifest.totalDiffSize);

    // Fetch them as the updater names them on the mirror; afterwards the installation is current.
    for (const auto& entry : diff) {
        const std::string local = install_ + entry.second.path;
        testenv::MakeFolders(local.substr(0, local.rfind('\\')));
        EXPECT_EQ(0, HttpDownload(Mirror("v2"), EncodeRemoteName(entry.second.path), local, nullptr, nullptr))
            << entry.first;
    }
    diff = manifest.genDiff();
    EXPECT_TRUE(diff.empty()) << diff.begin()->first;
}

// The edited release again with packs: the updater fetches the edited files by range from the packs
// the incremental publish wrote, none of them on its own, and the installation is current afterwards.
TEST_F(PublishedRelease, PackedReleaseBringsTheEditedFilesByRange) {
    apptest::RecordingWorkflow flow;
    UpdateFirstReleaseFrom("p2", flow, 4);
    for (const DownloadTask& task : flow.tasks) EXPECT_FALSE(task.pack.empty()) << task.name;

    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_TRUE(flow.Endings().empty());
    int ranges = 0;
    for (const DownloadTask& task : flow.tasks) {
        EXPECT_EQ(0, apptest::RequestsFor("/qelo-pc-update/files/p2/" + EncodeRemoteName(task.name)).whole) << task.name;
        ranges += apptest::RequestsFor("/qelo-pc-update/files/p2/" + task.pack).ranged;
    }
    EXPECT_LE(1, ranges);
    DiffMap diff = FetchManifest("p2").genDiff();
    EXPECT_TRUE(diff.empty()) << diff.begin()->first;
}

// The same with compressed packs: the edited files come as frames by range from the compressed packs,
// none from a plain pack, none on its own, and the installation is current afterwards.
TEST_F(PublishedRelease, CompressedPacksBringTheEditedFilesAsFrames) {
    apptest::RecordingWorkflow flow;
    UpdateFirstReleaseFrom("z2", flow, 4);
    for (const DownloadTask& task : flow.tasks) EXPECT_FALSE(task.zstdPack.empty()) << task.name;

    EXPECT_EQ(std::vector<UINT>{WM_UPDATE_COMPLETE}, flow.Handovers());
    EXPECT_TRUE(flow.Endings().empty());
    int ranges = 0;
    for (const DownloadTask& task : flow.tasks) {
        const std::string file = "/qelo-pc-update/files/z2/" + EncodeRemoteName(task.name);
        EXPECT_EQ(0, apptest::RequestsFor(file).whole + apptest::RequestsFor(file + ".zst").whole) << task.name;
        EXPECT_EQ(0, apptest::RequestsFor("/qelo-pc-update/files/z2/" + task.pack).ranged) << task.name;
        ranges += apptest::RequestsFor("/qelo-pc-update/files/z2/" + task.zstdPack).ranged;
    }
    EXPECT_LE(1, ranges);
    DiffMap diff = FetchManifest("z2").genDiff();
    EXPECT_TRUE(diff.empty()) << diff.begin()->first;
}

TEST_F(PublishedRelease, OneGibFileRoundTrip) {
    ModuleManifest manifest = FetchManifest("big");
    ASSERT_TRUE(manifest.loaded);
    ASSERT_EQ(1u, manifest.assets.count("big\\huge.bin"));
    const Asset& asset = manifest.assets.at("big\\huge.bin");
    ASSERT_EQ(int64_t(1) << 30, asset.len);

    const std::string local = install_ + "huge.bin";
    int64_t length = 0;
    ASSERT_EQ(0, HttpDownload(Mirror("big"), EncodeRemoteName(asset.path), local, nullptr, &length));
    EXPECT_EQ(asset.len, length);
    EXPECT_EQ(asset.len, FileSize64(local));
    EXPECT_EQ(asset.md5, Md5OfFile(local));
    DeleteFileW(Wide(local).c_str());
}

// The publisher's compressed copies, fetched and decompressed as the updater does, make their files.
TEST_F(PublishedRelease, CompressedCopiesBecomeTheirFiles) {
    ModuleManifest manifest = FetchManifest("zstd");
    ASSERT_TRUE(manifest.loaded);
    EXPECT_TRUE(manifest.assets.at("noise.bin").zstd.empty());  // it would not have saved a tenth
    int copies = 0;
    for (const auto& entry : manifest.assets) {
        const Asset& asset = entry.second;
        if (asset.zstd.empty()) continue;
        SCOPED_TRACE(asset.path);
        ++copies;
        EXPECT_LT(asset.zstdLen * 10, asset.len * 9);
        const std::string local = install_ + "file.bin";
        Md5Sink md5;
        Sha256Sink sha256, copyDigest;
        {
            DecompressedFile file(local, asset.len, {&md5, &sha256});
            ASSERT_TRUE(file.Open());
            TransferRequest request;
            request.url = MirrorFileUrl(Mirror("zstd"), asset.zstd, static_cast<int32_t>(std::time(nullptr)));
            request.limits = GameFileLimits(asset.zstdLen);
            request.digests = {&copyDigest};
            request.body = &file;
            const TransferOutcome outcome = Transfer(request);
            ASSERT_TRUE(outcome.ok) << outcome.reason;
        }
        EXPECT_EQ(asset.zstdSha256, copyDigest.Hex());
        EXPECT_EQ(asset.md5, md5.Hex());
        EXPECT_EQ(asset.sha256, sha256.Hex());
        EXPECT_EQ(asset.md5, Md5OfFile(local));
        DeleteFileW(Wide(local).c_str());
    }
    EXPECT_EQ(2, copies);
}

// Signed as published: each list and the installer verify with the release key, the newer release
// passes the older one's floor, and the older one is refused once the newer was accepted.
TEST_F(PublishedRelease, SignedReleasesAreAcceptedWithTheirKeyAndNotReplayed) {
    ReleaseKey key;
    ASSERT_TRUE(ParseReleaseKey(ReadLines(Fixture("keys/release.pub"))[1], key));
    const std::string local = install_ + "fetched";
    // The floor the updater applies to manifests; a mirror list is bound to its version folder instead.
    auto fetchAndCheck = [&](ReleaseTrust& trust, const std::string& base, const std::string& name,
                             const char* listVersion = nullptr) {
        EXPECT_EQ(0, HttpDownload(base, name, local, nullptr, nullptr)) << base << name;
        ReleaseRequirement need;
        need.floor = trust.SequenceFloor(install_);
        need.sameVersion = listVersion != nullptr;
        need.version = listVersion ? listVersion : "";
        const bool accepted = trust.CheckFetched(base, name, local, need);
        DeleteFileW(Wide(local).c_str());
        return accepted;
    };
    ReleaseTrust v1({key});
    const std::string versionFolder = testenv::ServerUrl() + "/qelo-pc-update/version/1.0.0/";
    EXPECT_TRUE(fetchAndCheck(v1, versionFolder, "updates.txt", "1.0.0"));
    EXPECT_FALSE(fetchAndCheck(v1, versionFolder, "updates.txt", "1.0.1"));
    ASSERT_TRUE(fetchAndCheck(v1, Mirror("v1"), "gameFiles.txt"));
    EXPECT_TRUE(v1.ManifestComplete(FetchManifest("v1")));
    ASSERT_TRUE(v1.RecordAcceptedRelease(install_));

    ReleaseTrust v2({key});
    EXPECT_TRUE(fetchAndCheck(v2, Mirror("v2"), "gameFiles.txt"));
    EXPECT_TRUE(fetchAndCheck(v2, Mirror("v2"), "vostInstall.exe"));
    ASSERT_TRUE(v2.RecordAcceptedRelease(install_));
    ReleaseTrust replay({key});
    EXPECT_FALSE(fetchAndCheck(replay, Mirror("v1"), "gameFiles.txt"));
    // Another key (here: none of ours) refuses everything.
    ReleaseKey stranger = key;
    stranger.id[0] ^= 1;
    ReleaseTrust foreign({stranger});
    EXPECT_FALSE(fetchAndCheck(foreign, Mirror("v2"), "gameFiles.txt"));
}

}  // namespace
