// Staged rollouts in the updater's workflow against the loopback server: an installation inside the
// share gets the new release, one outside keeps or moves to the fallback release, which passes every
// check like any release. With keys built in the share is what the team signed; without, the share
// is followed as published. An installation that got the release is never sent back.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>

#include "FileUtils.h"
#include "InstallRecords.h"
#include "ReleaseTrust.h"
#include "Rollout.h"
#include "UpdateText.h"
#include "UpdateWorkflow.h"
#include "app_test_util.h"
#include "install_dir.h"
#include "recording_workflow.h"
#include "release_signing.h"

using apptest::ReadFileBytes;
using apptest::RecordingWorkflow;
using apptest::Serve;
using apptest::ServedFile;
using signtest::KeyOf;
using signtest::SigningKey;

namespace {

const char kId[] = "00000000000000000000000000000000";
const char kNew[] = "1.0.1";
const char kOld[] = "1.0.0";

class RolloutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadMd5Provider());
        ASSERT_TRUE(first.ok && second.ok);
        static int counter = 0;
        tag = "/rollout" + std::to_string(++counter);
        installDir = temp.Path() + "\\QELO\\";
        ASSERT_TRUE(apptest::MakeFolders(installDir));
        install.Set(installDir);
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", (testenv::ServerUrl() + tag).c_str());
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + kInstallIdFile, std::string(kId) + "\n"));
        point = CohortPoint(kId, kNew);
        ASSERT_GT(point, 1000u);  // leaves room for a share on either side of it
        ASSERT_LT(point, 9000u);
        for (int i = 0; i < 30; ++i) game.push_back({"data\\f" + std::to_string(i) + ".dat", "file " + std::to_string(i)});
        for (const ServedFile& f : game) ASSERT_TRUE(apptest::WriteFileBytes(installDir + f.path, f.bytes));
    }
    void TearDown() override {
        activeDialog = nullptr;
        SetEnvironmentVariableA("KORVANE_UPDATE_SERVER", nullptr);
        apptest::ClearServed();
    }

public:  // the cases' spoilers use these too
    // Shares just inside and just outside of this installation's place in the new release's queue.
    int ShareInside() const { return static_cast<int>(point / 100) + 1; }
    int ShareOutside() const { return static_cast<int>(point / 100); }

    std::string Folder(const std::string& release) { return tag + "/qelo-pc-update/files/" + release + "/"; }
    std::string ListPath() { return tag + "/qelo-pc-update/version/1.0.0.9/updates.txt"; }

    void ServeSigned(const std::string& urlPath, const std::string& bytes, const std::string& comment,
                     const SigningKey* signer) {
        ASSERT_TRUE(Serve(urlPath, bytes));
        if (signer) ASSERT_TRUE(Serve(urlPath + ".minisig", signer->Sign(bytes, comment)));
    }

    // A release whose file 0 reads content, in its own mirror folder.
    void PublishRelease(const std::string& release, const std::string& content, uint64_t sequence,
                        const SigningKey* signer) {
        std::vector<ServedFile> files = game;
        files[0].bytes = content;
        for (const ServedFile& f : files) Serve(Folder(release) + apptest::Slashes(f.path, '/'), f.bytes);
        ServeSigned(Folder(release) + "gameFiles.txt", apptest::ManifestFor(files, true),
                    "file:gameFiles.txt version:" + release + " sequence:" + std::to_string(sequence), signer);
    }

    // The mirror list: the new release's folder and, unless line is empty, a rollout line.
    std::string PublishList(const std::string& line, uint64_t sequence, const SigningKey* signer) {
        const std::string list = testenv::ServerUrl() + Folder(kNew) + "\n" + line;
        ServeSigned(ListPath(), list, "file:updates.txt version:1.0.0.9 sequence:" + std::to_string(sequence), signer);
        return list;
    }

    static std::string Line(int share) {
        return "rollout share:" + std::to_string(share) + " release:" + kNew + " fallback:" + kOld + "\n";
    }

    // Both releases, signed by signer (none: unsigned), and the list with a rollout to share.
    void PublishRollout(int share, const SigningKey* signer) {
        PublishRelease(kOld, "fallback bytes", 5, signer);
        PublishRelease(kNew, "new bytes", 6, signer);
        PublishList(Line(share), 6, signer);
    }

    std::string RunUpdate(const std::vector<ReleaseKey>& keys) {
        RecordingWorkflow flow;
        flow.release.SetKeys(keys);
        activeDialog = &flow;
        flow.RunCheck();
        EXPECT_TRUE(flow.WaitForOutcome(30000));
        if (*flow.downloadThread) WaitForSingleObject(*flow.downloadThread, 30000);
        activeDialog = nullptr;
        return flow.Outcome();
    }

    std::string File0() { return ReadFileBytes(installDir + game[0].path); }
    std::string Record() { return ReadRolloutRecord(installDir); }

    SigningKey first{"first"}, second{"second"};
    testenv::TempDir temp{"rollout"};
    testenv::InstallDirOverride install;
    std::string tag, installDir;
    std::vector<ServedFile> game;
    uint32_t point = 0;
};

TEST_F(RolloutTest, InsideTheShareUpdatesOutsideKeepsOrMovesToTheFallback) {
    const struct {
        const char* what;
        bool inside;
        bool signedRelease;
        const char* installed;  // file 0 before the run
        const char* after;
        const char* record;
    } cases[] = {
        {"inside, signed", true, true, "file 0", "new bytes", kNew},
        {"outside, signed, moves to the fallback", false, true, "file 0", "fallback bytes", ""},
        {"outside, signed, keeps the fallback", false, true, "fallback bytes", "fallback bytes", ""},
        {"inside, unsigned", true, false, "file 0", "new bytes", kNew},
        {"outside, unsigned", false, false, "file 0", "fallback bytes", ""},
    };
    for (const auto& c : cases) {
        apptest::ClearServed();
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + game[0].path, c.installed));
        DeleteFileA((installDir + kReleaseSequenceFile).c_str());
        WriteRolloutRecord(installDir, "");
        const SigningKey* signer = c.signedRelease ? &first : nullptr;
        PublishRollout(c.inside ? ShareInside() : ShareOutside(), signer);
        std::vector<ReleaseKey> keys;
        if (signer) keys.push_back(KeyOf(*signer));
        EXPECT_EQ("complete", RunUpdate(keys)) << c.what;
        EXPECT_EQ(c.after, File0()) << c.what;
        EXPECT_EQ(c.record, Record()) << c.what;
        if (signer)
            EXPECT_NE(std::string::npos, ReadFileBytes(installDir + kReleaseSequenceFile)
                                             .find(c.inside ? "sequence:6" : "sequence:5")) << c.what;
        // The install id is the one made once; no run makes another.
        EXPECT_EQ(std::string(kId) + "\n", ReadFileBytes(installDir + kInstallIdFile)) << c.what;
    }
}

TEST_F(RolloutTest, TheFallbackMustPassEveryCheck) {
    const struct {
        const char* what;
        void (*spoil)(RolloutTest&);
    } cases[] = {
        {"signed by a stranger", [](RolloutTest& t) { t.PublishRelease(kOld, "fallback bytes", 5, &t.second); }},
        {"older than the installed release",
         [](RolloutTest& t) { ASSERT_TRUE(apptest::WriteFileBytes(t.installDir + kReleaseSequenceFile, "file:x sequence:6\n")); }},
        {"a file that is not what was signed",
         [](RolloutTest& t) { Serve(t.Folder(kOld) + "data/f0.dat", "other bytes of the same"); }},
        {"missing", [](RolloutTest& t) {
             DeleteFileA(apptest::ServedPath(t.Folder(kOld) + "gameFiles.txt").c_str());
         }},
    };
    for (const auto& c : cases) {
        apptest::ClearServed();
        DeleteFileA((installDir + kReleaseSequenceFile).c_str());
        PublishRollout(ShareOutside(), &first);
        c.spoil(*this);
        const std::string outcome = RunUpdate({KeyOf(first)});
        EXPECT_TRUE(outcome == kCheckVersionFailedText || outcome == kDownloadFailedText) << c.what << ": " << outcome;
        // Never the new release in its place.
        EXPECT_EQ("file 0", File0()) << c.what;
        EXPECT_EQ("", Record()) << c.what;
    }
}

TEST_F(RolloutTest, AnEditedShareIsRefusedWhenSignedAndFollowedWhenNot) {
    for (bool keys : {true, false}) {
        apptest::ClearServed();
        ASSERT_TRUE(apptest::WriteFileBytes(installDir + game[0].path, "file 0"));
        DeleteFileA((installDir + kReleaseSequenceFile).c_str());
        // Also served by the built-in mirror, so a refused list cannot pass for a missing release.
        PublishRelease("default", "new bytes", 6, &first);
        PublishRollout(ShareOutside(), &first);
        // The server widens the share to everyone, keeping the team's signature.
        const std::string list = ReadFileBytes(apptest::ServedPath(ListPath()));
        std::string edited = list;
        edited.replace(edited.find("share:"), std::string("share:" + std::to_string(ShareOutside())).size(),
                       "share:100");
        ASSERT_NE(list, edited);
        Serve(ListPath(), edited);

        RecordingWorkflow flow;
        if (keys) flow.release.SetKeys({KeyOf(first)});
        ASSERT_EQ(0, flow.CheckVersion()) << keys;
        if (keys) {
            // The list is refused like any altered one: the built-in mirror, not the listed release.
            EXPECT_EQ(std::vector<std::string>{testenv::ServerUrl() + tag + "/qelo-pc-update/files/default/"},
                      flow.mirrors);
        } else {
            EXPECT_EQ(testenv::ServerUrl() + Folder(kNew), std::string(flow.mirrorUrl));
            EXPECT_TRUE(flow.rolloutRun.inside);
        }
    }
}

TEST_F(RolloutTest, AMalformedRolloutLineRefusesTheList) {
    const std::string lines[] = {
        "rollout share:150 release:1.0.1 fallback:1.0.0\n",
        "rollout share:10\n",
        "rollout share:10 release:1.0.1 fallback:1.0.0\nrollout share:90 release:1.0.1 fallback:1.0.0\n",
        std::string("rollout share:10 release:1.0.1\0 fallback:1.0.0\n", 47),
        "rollout share:10 release:1.0.1 fallback:1.0.0 " + std::string(1100, 'x') + "\n",
    };
    for (const std::string& line : lines) {
        for (bool keys : {true, false}) {
            apptest::ClearServed();
            PublishRelease(kOld, "fallback bytes", 5, &first);
            PublishRelease(kNew, "new bytes", 6, &first);
            PublishList(line, 6, &first);
            RecordingWorkflow flow;
            if (keys) flow.release.SetKeys({KeyOf(first)});
            flow.CheckVersion();
            EXPECT_EQ(std::vector<std::string>{testenv::ServerUrl() + tag + "/qelo-pc-update/files/default/"},
                      flow.mirrors) << line << keys;
        }
    }
}

TEST_F(RolloutTest, WideningReachesMorePlayersAndNoneIsSentBack) {
    // 10 -> 50 -> 100 for this installation, from outside to inside and on.
    ASSERT_EQ("complete", (PublishRollout(ShareOutside(), &first), RunUpdate({KeyOf(first)})));
    EXPECT_EQ("fallback bytes", File0());
    ASSERT_EQ("complete", (PublishRollout(ShareInside(), &first), RunUpdate({KeyOf(first)})));
    EXPECT_EQ("new bytes", File0());
    EXPECT_EQ(kNew, Record());

    // Halted (the share set to 0): this installation keeps what it has and asks nothing of the fallback.
    for (bool keys : {true, false}) {
        PublishRelease(kOld, "fallback bytes", 5, keys ? &first : nullptr);
        PublishList(Line(0), 7, keys ? &first : nullptr);
        std::vector<ReleaseKey> keyList;
        if (keys) keyList.push_back(KeyOf(first));
        EXPECT_EQ("complete", RunUpdate(keyList)) << keys;
        EXPECT_EQ("new bytes", File0()) << keys;
        EXPECT_EQ(kNew, Record()) << keys;
    }

    // A fix is a new release rolled out with the old fallback: who had the broken one gets the fix.
    PublishRelease("1.0.2", "fixed bytes", 8, &first);
    ServeSigned(ListPath(), testenv::ServerUrl() + Folder("1.0.2") + "\nrollout share:0 release:1.0.2 fallback:1.0.0\n",
                "file:updates.txt version:1.0.0.9 sequence:8", &first);
    EXPECT_EQ("complete", RunUpdate({KeyOf(first)}));
    EXPECT_EQ("fixed bytes", File0());
    EXPECT_EQ("1.0.2", Record());

    // The rollout ends: a list without a rollout line, and the record goes.
    PublishList("", 9, &first);
    PublishRelease(kNew, "fixed bytes", 9, &first);
    EXPECT_EQ("complete", RunUpdate({KeyOf(first)}));
    EXPECT_EQ("", Record());
}

}  // namespace
