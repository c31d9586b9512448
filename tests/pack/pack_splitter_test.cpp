// The sink that splits one range of a pack into its files: staging files, digests while receiving,
// gaps dropped, one bad file failing alone, a run cut short continuing from its first unfinished file.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Md5OfFile.h"
#include "PackSplitter.h"
#include "digests.h"
#include "pack_targets.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

// A pack of four files with unwanted bytes between the wanted ones: the run asks for b, c and d;
// a before them is not wanted, and "--" lies between c and d.
struct Fixture {
    std::string pack;
    PackRun run;
    std::vector<std::string> bytes;  // of the run's members
    Fixture() {
        const std::vector<std::string> files = {"unwanted a", std::string(5000, 'b') + "end of b", "c", "d d d"};
        for (size_t i = 0; i < files.size(); ++i) {
            if (i == 3) pack += "--";
            if (i > 0) {
                PackedFile f;
                f.id = i;
                f.pack = "packs/x.pack";
                f.offset = static_cast<int64_t>(pack.size());
                f.len = static_cast<int64_t>(files[i].size());
                run.members.push_back(f);
                bytes.push_back(files[i]);
            }
            pack += files[i];
        }
        run.pack = "packs/x.pack";
        run.offset = run.members.front().offset;
        run.length = static_cast<int64_t>(pack.size()) - run.offset;
    }
};

struct Told {
    size_t member;
    bool ok;
    std::string why;
};

class PackSplitterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadMd5Provider()); }

    std::vector<PackTarget> Targets(bool withSha256 = false) {
        std::vector<PackTarget> targets;
        for (size_t i = 0; i < fx.bytes.size(); ++i)
            targets.push_back(TargetFor(dir.Sub("f" + std::to_string(i)), fx.bytes[i], withSha256));
        return targets;
    }
    PackSplitter::FileDone Recorder() {
        return [this](size_t member, bool ok, const std::string& why) { told.push_back({member, ok, why}); };
    }
    // The rename through the handle is refused only where the system refuses it (files in use, read-only
    // ones on Windows); the placing by name is then the caller's.
    PackSplitter::PlaceByName ByName() {
        return [this](const std::string&, const std::string&) { return ++placedByName, false; };
    }
    // The pack's bytes from offset on, up to length, in pieces of chunk bytes.
    bool FeedRange(PackSplitter& splitter, const std::string& pack, int64_t offset, int64_t length, size_t chunk) {
        const std::string range = pack.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        for (size_t at = 0; at < range.size(); at += chunk) {
            const std::string piece = range.substr(at, chunk);
            if (!splitter.Take(piece.data(), piece.size())) return false;
        }
        return true;
    }

    Fixture fx;
    testenv::TempDir dir{"split"};
    std::vector<Told> told;
    int placedByName = 0;
};

TEST_F(PackSplitterTest, EachFileLandsInItsStagingFileWhateverThePiecesOfTheAnswer) {
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(chunk);
        told.clear();
        const std::vector<PackTarget> targets = Targets(chunk == 7);
        PackSplitter splitter(fx.run, targets, Recorder(), ByName());
        ASSERT_TRUE(FeedRange(splitter, fx.pack, fx.run.offset, fx.run.length, chunk)) << splitter.Refusal();
        EXPECT_TRUE(splitter.Finished());
        ASSERT_EQ(3u, told.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(i, told[i].member);
            EXPECT_TRUE(told[i].ok) << told[i].why;
            EXPECT_EQ(fx.bytes[i], testenv::ReadFileBytes(targets[i].target));  // no gap byte in any
            EXPECT_FALSE(testenv::PathExists(targets[i].staging));
        }
    }
}

TEST_F(PackSplitterTest, AFileFailingItsCheckFailsAloneAndLeavesNoStagingFile) {
    const struct {
        const char* what;
        size_t member;      // whose promise is changed, or whose byte is flipped
        bool flipByte;      // else the promised SHA-256 is another file's
    } cases[] = {
        {"byte flipped inside the file", 0, true},
        {"SHA-256 of other bytes", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        std::vector<PackTarget> targets = Targets(true);
        for (const PackTarget& t : targets) DeleteFileW(testenv::Wide(t.target).c_str());  // the last case's
        std::string pack = fx.pack;
        if (c.flipByte)
            pack[static_cast<size_t>(fx.run.members[c.member].offset) + 1] ^= 1;
        else
            targets[c.member].expected.sha256 = testenv::Sha256Hex("another file");
        PackSplitter splitter(fx.run, targets, Recorder(), ByName());
        ASSERT_TRUE(FeedRange(splitter, pack, fx.run.offset, fx.run.length, 1000));
        ASSERT_EQ(3u, told.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(i != c.member, told[i].ok) << i;
            EXPECT_EQ(i != c.member, testenv::PathExists(targets[i].target)) << i;
            EXPECT_FALSE(testenv::PathExists(targets[i].staging)) << i;
        }
        EXPECT_NE(std::string::npos, told[c.member].why.find(c.flipByte ? "digest differs" : "SHA-256")) << told[c.member].why;
    }
}

// A transfer that broke inside a file: the finished files stay, the cut one goes, and the rest comes
// from the first unfinished file's offset.
TEST_F(PackSplitterTest, ACutRunContinuesFromItsFirstUnfinishedFile) {
    const std::vector<PackTarget> targets = Targets();
    PackSplitter splitter(fx.run, targets, Recorder(), ByName());
    const int64_t cut = fx.run.members[1].offset - fx.run.offset - 100;  // inside b
    ASSERT_TRUE(FeedRange(splitter, fx.pack, fx.run.offset, cut, 300));
    EXPECT_EQ(0u, splitter.FirstUnfinished());
    splitter.Restart();
    EXPECT_FALSE(testenv::PathExists(targets[0].staging));
    EXPECT_EQ(fx.run.members[0].offset, splitter.RestOffset());

    // Again, cut inside d after b and c arrived.
    const int64_t secondCut = fx.run.members[2].offset + 2;
    ASSERT_TRUE(FeedRange(splitter, fx.pack, splitter.RestOffset(), secondCut - splitter.RestOffset(), 64));
    ASSERT_EQ(2u, told.size());
    EXPECT_EQ(2u, splitter.FirstUnfinished());
    splitter.Restart();
    EXPECT_EQ(fx.run.members[2].offset, splitter.RestOffset());
    EXPECT_EQ(static_cast<int64_t>(fx.bytes[2].size()), splitter.RestLength());
    EXPECT_TRUE(testenv::PathExists(targets[0].target));
    EXPECT_FALSE(testenv::PathExists(targets[2].staging));

    ASSERT_TRUE(FeedRange(splitter, fx.pack, splitter.RestOffset(), splitter.RestLength(), 3));
    ASSERT_EQ(3u, told.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(told[i].ok) << told[i].why;
        EXPECT_EQ(fx.bytes[i], testenv::ReadFileBytes(targets[i].target));
    }
    EXPECT_EQ(0, splitter.RestLength());
    EXPECT_EQ(0, placedByName);
}

// Where the rename through the handle is refused, the file is put in place by name, or fails alone.
TEST_F(PackSplitterTest, ARefusedRenameIsLeftToThePlacingByName) {
    for (bool byNameWorks : {true, false}) {
        SCOPED_TRACE(byNameWorks);
        told.clear();
        std::vector<PackTarget> targets = Targets();
        ASSERT_TRUE(testenv::MakeFolders(dir.Sub("elsewhere")));
        targets[1].target = dir.Sub("elsewhere\\f1");  // not beside its staging file
        int asked = 0;
        PackSplitter splitter(fx.run, targets, Recorder(), [&](const std::string& staging, const std::string& target) {
            ++asked;
            return byNameWorks && MoveFileExW(testenv::Wide(staging).c_str(), testenv::Wide(target).c_str(),
                                              MOVEFILE_REPLACE_EXISTING) != FALSE;
        });
        ASSERT_TRUE(FeedRange(splitter, fx.pack, fx.run.offset, fx.run.length, 4096));
        EXPECT_EQ(1, asked);
        ASSERT_EQ(3u, told.size());
        EXPECT_EQ(byNameWorks, told[1].ok);
        EXPECT_EQ(byNameWorks ? "" : "not put in place", told[1].why);
        EXPECT_EQ(byNameWorks ? fx.bytes[1] : "", testenv::ReadFileBytes(targets[1].target));
        EXPECT_FALSE(testenv::PathExists(targets[1].staging));
        EXPECT_TRUE(told[0].ok && told[2].ok);
        DeleteFileW(testenv::Wide(targets[1].target).c_str());
    }
}

TEST_F(PackSplitterTest, BytesPastTheRunOrAStagingFileThatCannotBeMadeStopTheTransfer) {
    {
        PackSplitter splitter(fx.run, Targets(), Recorder(), ByName());
        ASSERT_TRUE(FeedRange(splitter, fx.pack, fx.run.offset, fx.run.length, 4096));
        EXPECT_FALSE(splitter.Take("x", 1));
        EXPECT_EQ("more bytes than the run holds", splitter.Refusal());
    }
    told.clear();
    std::vector<PackTarget> targets = Targets();
    targets[1].target = dir.Sub("no such folder\\f1");
    targets[1].staging = targets[1].target + ".new";
    PackSplitter splitter(fx.run, targets, Recorder(), ByName());
    EXPECT_FALSE(FeedRange(splitter, fx.pack, fx.run.offset, fx.run.length, 4096));
    EXPECT_NE(std::string::npos, splitter.Refusal().find("cannot create")) << splitter.Refusal();
    ASSERT_EQ(1u, told.size());  // the file before it is done
    EXPECT_EQ(1u, splitter.FirstUnfinished());
}

}  // namespace
