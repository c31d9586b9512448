// Staged rollouts without a server: the rollout line, the cohorts simulated installations fall into,
// the fallback's mirror addresses, and the records an installation keeps.
#include <gtest/gtest.h>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "InstallRecords.h"
#include "InstalledFiles.h"
#include "Leftovers.h"
#include "Rollout.h"
#include "Sha256.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

// Ids as the updater makes them (32 hex digits), reproducible so the bounds below never flicker.
std::vector<std::string> SimulatedIds(size_t count) {
    // Each seed is "installation " plus the index, hashed with SHA-256 and cut to its first 32 hex
    // digits. That gives the same length as InstallId's ids, and the same set on every run.
    std::vector<std::string> ids;
    for (size_t i = 0; i < count; ++i) {
        Sha256Stream stream;
        const std::string seed = "installation " + std::to_string(i);
        stream.Update(seed.data(), seed.size());
        ids.push_back(stream.HexDigest().substr(0, 32));
    }
    return ids;
}

// Builds the plan directly rather than through ParseRolloutLine, so only the share and the release
// change between calls, and the fallback stays "1.0.0".
RolloutPlan Plan(int share, const std::string& release = "1.0.1") {
    RolloutPlan plan;
    plan.share = share;
    plan.release = release;
    plan.fallback = "1.0.0";
    return plan;
}

TEST(RolloutCohort, TenThousandInstallationsLandWithinOneAndAHalfPointsOfTheShare) {
    const std::vector<std::string> ids = SimulatedIds(10000);
    for (int share : {1, 5, 10, 25, 33, 50, 75, 90, 99}) {
        // Two release names are checked because an installation's place depends on the release as
        // well as on its id.
        for (const char* release : {"1.0.1", "2.0.0-beta"}) {
            size_t inside = 0;
            for (const std::string& id : ids) inside += InsideShare(id, Plan(share, release)) ? 1 : 0;
            // With 10000 ids each one is worth 0.01 points: for example, 2480 inside gives 24.8 %,
            // which is within 1.5 of a 25 % share.
            const double percent = inside / 100.0;
            EXPECT_NEAR(share, percent, 1.5) << release << " at " << share << "%";
        }
    }
}

// Widening through 0, 10, 50 and 100 must keep every installation that was already inside at the
// narrower share.
TEST(RolloutCohort, WideningNeverDropsAnInstallationAndTheEndsAreExact) {
    const std::vector<std::string> ids = SimulatedIds(10000);
    const int steps[] = {0, 10, 50, 100};
    for (const std::string& id : ids) {
        bool before = false;
        for (int share : steps) {
            const bool now = InsideShare(id, Plan(share));
            if (before) EXPECT_TRUE(now) << id << " dropped when widened to " << share << "%";
            before = now;
        }
        // At the ends the id makes no difference: a share of 0 admits none and a share of 100
        // admits all.
        EXPECT_FALSE(InsideShare(id, Plan(0)));
        EXPECT_TRUE(InsideShare(id, Plan(100)));
    }
}

TEST(RolloutCohort, PlacesAreStableAcrossRunsAndDifferBetweenReleases) {
    // Known answers: a change here would reshuffle every rollout under way when players update.
    EXPECT_EQ(4171u, CohortPoint(std::string(32, '0'), "1.0.1"));
    // Pinned answers: any change to how CohortPoint derives a place from an id and a release fails
    // here.
    EXPECT_EQ(9897u, CohortPoint("0123456789abcdef0123456789abcdef", "2.4.0"));

    // The first tenth of one release's queue is mostly not the first tenth of the next one's.
    const std::vector<std::string> ids = SimulatedIds(10000);
    size_t both = 0, first = 0;
    for (const std::string& id : ids) {
        const bool a = InsideShare(id, Plan(10, "1.0.1")), b = InsideShare(id, Plan(10, "1.0.2"));
        first += a ? 1 : 0;
        both += a && b ? 1 : 0;
    }
    ASSERT_GT(first, 0u);
    // Placed independently, about a tenth of the first release's cohort would fall in the next
    // one's too. Integer percent: for example, 1000 first and 150 in both gives 15, which passes
    // below 20.
    EXPECT_LT(both * 100 / first, 20u) << both << " of " << first << " first in both releases";
}

// Accepted lines take the keys in any order, split by spaces or tabs, and skip unknown key:value
// fields. Refused lines include: a share that is not a whole number from 0 to 100, a repeated or
// missing key, a release equal to the fallback, a name with "..", "/" or percent-encoded dots, a
// stray word, and a leading word other than "rollout".
TEST(RolloutLine, ParsesTheLineThePublisherWritesAndRefusesAnyOther) {
    const struct {
        const char* line;
        bool ok;
        int share;
    } cases[] = {
        {"rollout share:10 release:1.0.1 fallback:1.0.0", true, 10},
        {"rollout\tfallback:old_1 share:0 release:new-2 later:field", true, 0},
        {"rollout share:100 release:a fallback:b", true, 100},
        {"rollout share:101 release:a fallback:b", false, 0},
        {"rollout share:-1 release:a fallback:b", false, 0},
        {"rollout share:1.5 release:a fallback:b", false, 0},
        {"rollout share: release:a fallback:b", false, 0},
        {"rollout share:10 share:20 release:a fallback:b", false, 0},
        {"rollout share:10 release:a", false, 0},
        {"rollout share:10 release:a fallback:a", false, 0},
        {"rollout share:10 release:.. fallback:a", false, 0},
        {"rollout share:10 release:a/b fallback:c", false, 0},
        {"rollout share:10 release:a fallback:%2e%2e", false, 0},
        {"rollout share:10 release:a fallback:b stray", false, 0},
        {"rollout", false, 0},
        {"rollouts share:10 release:a fallback:b", false, 0},
    };
    for (const auto& c : cases) {
        RolloutPlan plan;
        EXPECT_EQ(c.ok, ParseRolloutLine(c.line, plan)) << c.line;
        // The share is compared only for accepted lines; a refused one leaves nothing asserted
        // about the plan.
        if (c.ok) EXPECT_EQ(c.share, plan.share) << c.line;
    }
    // IsRolloutLine looks only at the leading word, so "rollout share:x" is recognised here even
    // though ParseRolloutLine would refuse it.
    EXPECT_TRUE(IsRolloutLine("rollout share:x"));
    EXPECT_FALSE(IsRolloutLine("rollouts"));
    EXPECT_FALSE(IsRolloutLine("http://cdn/rollout"));
    // A mirror folder name may be up to 64 characters long and no longer.
    EXPECT_FALSE(IsMirrorFolderName(std::string(65, 'a')));
    EXPECT_TRUE(IsMirrorFolderName(std::string(64, 'a')));
}

TEST(RolloutLine, FallbackIsTheSiblingFolderOnTheSameMirror) {
    const struct {
        const char* mirror;
        const char* sibling;
    } cases[] = {
        {"https://cdn1.example/qelo-pc-update/files/1.0.1/", "https://cdn1.example/qelo-pc-update/files/1.0.0/"},
        {"http://127.0.0.1:8080/a/", "http://127.0.0.1:8080/1.0.0/"},
        {"http://127.0.0.1:8080/", ""},
        {"http://127.0.0.1:8080/files/1.0.1", ""},
        {"http://127.0.0.1:8080/files//", ""},
        {"no address/", ""},
    };
    // The last path segment of a slash-ended address is swapped for the fallback, e.g.
    // .../files/1.0.1/ becomes .../files/1.0.0/. An empty result means no sibling: no segment, no
    // closing slash, an empty last segment, or no scheme.
    for (const auto& c : cases) EXPECT_EQ(c.sibling, SiblingMirror(c.mirror, "1.0.0")) << c.mirror;
}

TEST(InstallRecords, IdIsMadeOnceAndKeptAndADamagedOneReplaced) {
    testenv::TempDir dir("records");
    const std::string installDir = dir.Path() + "\\";
    // The id is 32 lowercase hex digits, returned unchanged on the next call, and stored with a
    // trailing newline.
    const std::string id = InstallId(installDir);
    EXPECT_EQ(32u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(id, InstallId(installDir));
    EXPECT_EQ(id + "\n", testenv::ReadFileBytes(installDir + kInstallIdFile));

    // Another installation gets its own.
    testenv::TempDir other("records");
    EXPECT_NE(id, InstallId(other.Path() + "\\"));

    // Empty, short, uppercase and non-text contents are all rejected; a fresh 32-digit id replaces
    // them and is then kept.
    for (const char* damaged : {"", "short\n", "0123456789ABCDEF0123456789ABCDEF\n", "\xff\xfe"}) {
        ASSERT_TRUE(testenv::WriteFileBytes(installDir + kInstallIdFile, damaged));
        const std::string made = InstallId(installDir);
        EXPECT_EQ(32u, made.size()) << damaged;
        EXPECT_EQ(made, InstallId(installDir)) << damaged;
    }
}

TEST(InstallRecords, TheIdIsNoGameFile) {
    // Made at the first start, it must not lift a nearly empty folder over the installer's file count.
    const std::string dir = "C:\\Games\\QELO\\";
    const std::vector<std::string> listed = {dir + "data\\a.dat", dir + "INSTALLID.DAT", dir + "data\\installId.dat"};
    // Only the id file directly in the install folder is dropped, matched without regard to case.
    // A file of the same name in a subfolder stays, and the order of the list is kept.
    EXPECT_EQ((std::vector<std::string>{dir + "data\\a.dat", dir + "data\\installId.dat"}),
              WithoutUpdaterRecords(dir, listed));
}

TEST(InstallRecords, RolloutRecordRoundTripsAndADamagedOneNamesNoRelease) {
    testenv::TempDir dir("records");
    const std::string installDir = dir.Path() + "\\";
    // A missing record reads as an empty string, and so does one naming a path such as "..\evil".
    EXPECT_EQ("", ReadRolloutRecord(installDir));
    ASSERT_TRUE(WriteRolloutRecord(installDir, "1.0.1"));
    EXPECT_EQ("1.0.1", ReadRolloutRecord(installDir));
    ASSERT_TRUE(testenv::WriteFileBytes(installDir + kRolloutRecordFile, "..\\evil\n"));
    EXPECT_EQ("", ReadRolloutRecord(installDir));
    // Writing an empty release removes the record file rather than leaving an empty one.
    ASSERT_TRUE(WriteRolloutRecord(installDir, ""));
    EXPECT_FALSE(testenv::PathExists(installDir + kRolloutRecordFile));
}

}  // namespace
