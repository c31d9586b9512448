// Ranges of a compressed pack, where each file lies as its own zstd frames: each member decoded into its
// staging file and checked by the file's digests, bounded by the file's size, a bad member failing alone
// at once, a cut run continuing from its first unfinished member.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FrameMemberDecoder.h"
#include "Md5OfFile.h"
#include "PackSplitter.h"
#include "digests.h"
#include "pack_targets.h"
#include "temp_dir.h"
#include "test_files.h"
#include "zstd_frames.h"

namespace {

std::string Script(size_t size, char seed) {
    std::string bytes;
    while (bytes.size() < size) bytes += std::string("local x") + seed + " = " + std::to_string(bytes.size()) + "\n";
    return bytes.substr(0, size);
}

// Four files as frames laid end to end; the run asks for the last three. frames[i] may be swapped for
// other bytes before the pack is built, to stand for a faulty publisher or mirror.
struct CompressedPack {
    std::vector<std::string> files = {"unwanted", Script(9000, 'b'), "c", Script(40000, 'd')};
    std::vector<std::string> frames;
    std::string pack;
    PackRun run;
    CompressedPack() {
        for (size_t i = 0; i < files.size(); ++i)
            // The last file in several frames, as a larger one comes: a member is any run of whole frames.
            frames.push_back(testenv::ZstdFrames(files[i], i == 3 ? 16384 : 1 << 20));
        Build();
    }
    void Build() {
        pack.clear();
        run = PackRun();
        run.pack = "packs/z.pack.zst";
        for (size_t i = 0; i < frames.size(); ++i) {
            if (i > 0) {
                PackedFile f;
                f.id = i;
                f.pack = run.pack;
                f.offset = static_cast<int64_t>(pack.size());
                f.len = static_cast<int64_t>(frames[i].size());
                run.members.push_back(f);
            }
            pack += frames[i];
        }
        run.offset = run.members.front().offset;
        run.length = static_cast<int64_t>(pack.size()) - run.offset;
    }
};

struct Told {
    bool ok;
    std::string why;
};

class CompressedPackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadMd5Provider()); }

    std::vector<PackTarget> Targets() {
        std::vector<PackTarget> targets;
        for (size_t i = 1; i < fx.files.size(); ++i) {
            PackTarget t = TargetFor(dir.Sub("f" + std::to_string(i)), fx.files[i], true);
            t.decoder = &decoder;
            targets.push_back(t);
            DeleteFileW(testenv::Wide(t.target).c_str());
        }
        return targets;
    }
    PackSplitter Splitter(const std::vector<PackTarget>& targets) {
        return PackSplitter(fx.run, targets, [this](size_t, bool ok, const std::string& why) { told.push_back({ok, why}); },
                            [](const std::string&, const std::string&) { return false; });
    }
    bool Feed(PackSplitter& splitter, int64_t offset, int64_t length, size_t chunk) {
        const std::string range = fx.pack.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
        for (size_t at = 0; at < range.size(); at += chunk) {
            const std::string piece = range.substr(at, chunk);
            if (!splitter.Take(piece.data(), piece.size())) return false;
        }
        return true;
    }

    CompressedPack fx;
    FrameMemberDecoder decoder;
    testenv::TempDir dir{"zpack"};
    std::vector<Told> told;
};

TEST_F(CompressedPackTest, EachFrameBecomesItsFileWhateverThePiecesOfTheAnswer) {
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(chunk);
        told.clear();
        const std::vector<PackTarget> targets = Targets();
        PackSplitter splitter = Splitter(targets);
        ASSERT_TRUE(Feed(splitter, fx.run.offset, fx.run.length, chunk)) << splitter.Refusal();
        EXPECT_TRUE(splitter.Finished());
        ASSERT_EQ(3u, told.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(told[i].ok) << told[i].why;
            EXPECT_EQ(fx.files[i + 1], testenv::ReadFileBytes(targets[i].target));
            EXPECT_FALSE(testenv::PathExists(targets[i].staging));
        }
    }
}

// A member whose frames cannot be its file fails alone, and its neighbours still land.
TEST_F(CompressedPackTest, AMemberThatIsNotItsFileFailsAloneAndLeavesNothing) {
    const std::string sixHundredK(600000, 'z');
    const struct {
        const char* what;
        size_t member;              // of the files; its frames are replaced by these
        std::string frames;
        const char* why;
    } cases[] = {
        {"byte flipped inside the frame", 1, "", "corrupt frame"},
        {"frame of one byte more", 2, testenv::ZstdFrames("cc", 1 << 20), "more than 1 bytes"},
        {"frame of one byte fewer", 1, testenv::ZstdFrames(Script(8999, 'b'), 1 << 20), "8999 of 9000"},
        {"a bomb: 600,000 bytes in a frame for 1", 2, testenv::ZstdFrames(sixHundredK, 1 << 20), "more than 1 bytes"},
        {"frame cut short", 3, "", "ends inside a frame"},
        {"frame of other bytes of the same size", 1, testenv::ZstdFrames(Script(9000, 'x'), 1 << 20), "digest differs"},
        {"plain bytes where a frame belongs", 2, "c", "corrupt frame"},
        {"a frame asking for a 128 MiB window", 1, testenv::WideWindowFrame(Script(9000, 'b'), 27), "too much memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx = CompressedPack();
        if (!c.frames.empty()) {
            fx.frames[c.member] = c.frames;
        } else if (std::string(c.why) == "corrupt frame") {
            fx.frames[c.member][fx.frames[c.member].size() / 2] ^= 0x5a;
        } else {
            fx.frames[c.member].resize(fx.frames[c.member].size() - 40);
        }
        fx.Build();
        told.clear();
        const std::vector<PackTarget> targets = Targets();
        PackSplitter splitter = Splitter(targets);
        ASSERT_TRUE(Feed(splitter, fx.run.offset, fx.run.length, 1000)) << splitter.Refusal();
        ASSERT_EQ(3u, told.size());
        for (size_t i = 0; i < 3; ++i) {
            const bool bad = i + 1 == c.member;
            EXPECT_EQ(!bad, told[i].ok) << i << " " << told[i].why;
            EXPECT_EQ(bad ? "" : fx.files[i + 1], testenv::ReadFileBytes(targets[i].target)) << i;
            EXPECT_FALSE(testenv::PathExists(targets[i].staging)) << i;
        }
        EXPECT_NE(std::string::npos, told[c.member - 1].why.find(c.why)) << told[c.member - 1].why;
    }
}

// A transfer broken inside a frame: the member cut short starts over from its first byte, its decoder
// afresh, and the files before it stay.
TEST_F(CompressedPackTest, ACutRunContinuesFromTheFrameItBrokeIn) {
    const std::vector<PackTarget> targets = Targets();
    PackSplitter splitter = Splitter(targets);
    const int64_t inside = fx.run.members[2].offset + fx.run.members[2].len / 2 - fx.run.offset;
    ASSERT_TRUE(Feed(splitter, fx.run.offset, inside, 333));
    ASSERT_EQ(2u, told.size());
    splitter.Restart();
    EXPECT_EQ(fx.run.members[2].offset, splitter.RestOffset());
    EXPECT_FALSE(testenv::PathExists(targets[2].staging));
    ASSERT_TRUE(Feed(splitter, splitter.RestOffset(), splitter.RestLength(), 333));
    ASSERT_EQ(3u, told.size());
    EXPECT_TRUE(told[2].ok) << told[2].why;
    EXPECT_EQ(fx.files[3], testenv::ReadFileBytes(targets[2].target));
}

// A frame found corrupt, then the transfer broken before its end: the range comes again (as from
// the next mirror) from that frame's first byte, and the sound copy of it becomes its file.
TEST_F(CompressedPackTest, AFrameFoundCorruptAndCutShortIsJudgedAfreshWhenItComesAgain) {
    const std::vector<PackTarget> targets = Targets();
    PackSplitter splitter = Splitter(targets);
    std::string spoilt = fx.pack;
    const PackedFile& d = fx.run.members[2];
    spoilt[static_cast<size_t>(d.offset)] ^= 0x5a;  // its first frame's magic number: known bad at once
    const std::string first = spoilt.substr(static_cast<size_t>(fx.run.offset),
                                            static_cast<size_t>(d.offset + d.len / 2 - fx.run.offset));
    ASSERT_TRUE(splitter.Take(first.data(), first.size()));
    ASSERT_EQ(2u, told.size());
    splitter.Restart();
    ASSERT_TRUE(Feed(splitter, splitter.RestOffset(), splitter.RestLength(), 4096));
    ASSERT_EQ(3u, told.size());
    EXPECT_TRUE(told[2].ok) << told[2].why;
    EXPECT_EQ(fx.files[3], testenv::ReadFileBytes(targets[2].target));
}

// Plain members and frames side by side in one run: each member is read by its own kind.
TEST_F(CompressedPackTest, PlainAndFramedMembersMixInOneRun) {
    fx.frames[2] = fx.files[2];  // c lies as it is
    fx.Build();
    std::vector<PackTarget> targets = Targets();
    targets[1].decoder = nullptr;
    PackSplitter splitter = Splitter(targets);
    ASSERT_TRUE(Feed(splitter, fx.run.offset, fx.run.length, 4096)) << splitter.Refusal();
    ASSERT_EQ(3u, told.size());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(told[i].ok) << told[i].why;
        EXPECT_EQ(fx.files[i + 1], testenv::ReadFileBytes(targets[i].target));
    }
}

}  // namespace
