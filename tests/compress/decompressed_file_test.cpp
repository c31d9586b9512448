// Compressed copies fetched through a transfer and written out as the file they hold: the round trip,
// and copies that must not become a file (wrong size either way, a corrupt or cut frame, a bomb).
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include <zstd.h>

#include "DecompressedFile.h"
#include "DigestSink.h"
#include "Transfer.h"
#include "digests.h"
#include "temp_dir.h"
#include "test_env.h"
#include "zstd_frames.h"

using namespace testenv;

namespace {

std::string Compress(const std::string& bytes, size_t frameSize, int level = 3) {
    return ZstdFrames(bytes, frameSize, level);
}

// Repetitive enough to compress, varied enough that frames differ.
std::string GameBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("korvane"[i % 7] + ((i >> 12) & 3));
    return bytes;
}

struct CompressedCopyTest : ::testing::Test {
    TempDir local{"zst"};
    std::string original = GameBytes(700000);
    std::string servedName;

    void SetUp() override {
        ASSERT_FALSE(ServerUrl().empty()) << "needs the loopback server";
        static int counter = 0;
        servedName = "zst-copy-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".zst";
    }
    void TearDown() override { DeleteFileA((ServedDir() + "\\" + servedName).c_str()); }

    std::string Dest() const { return local.Path() + "\\file.bin"; }

    // Fetches copy as the compressed copy of a file of len bytes.
    TransferOutcome Fetch(const std::string& copy, int64_t len, Sha256Sink& fileDigest, Sha256Sink& copyDigest,
                          DecompressedFile*& sinkOut) {
        EXPECT_TRUE(WriteFileBytes(ServedDir() + "\\" + servedName, copy));
        sink.reset(new DecompressedFile(Dest(), len, {&fileDigest}));
        sinkOut = sink.get();
        EXPECT_TRUE(sink->Open()) << sink->Refusal();
        TransferRequest request;
        request.url = ServerUrl() + "/" + servedName + "?1";
        request.limits = GameFileLimits(static_cast<int64_t>(copy.size()));
        request.digests = {&copyDigest};
        request.body = sink.get();
        return Transfer(request);
    }
    std::unique_ptr<DecompressedFile> sink;
};

TEST_F(CompressedCopyTest, ArrivesAsTheFileItHolds) {
    const std::string copy = Compress(original, 256 * 1024);
    ASSERT_FALSE(copy.empty());
    ASSERT_LT(copy.size(), original.size() / 2);
    Sha256Sink fileDigest, copyDigest;
    DecompressedFile* file = nullptr;
    const TransferOutcome outcome = Fetch(copy, static_cast<int64_t>(original.size()), fileDigest, copyDigest, file);
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_EQ(static_cast<int64_t>(copy.size()), outcome.received);
    EXPECT_EQ(static_cast<int64_t>(original.size()), file->Produced());
    EXPECT_TRUE(ReadFileBytes(Dest()) == original);
    // The file's digest is over what it holds; the copy's over the bytes that came.
    EXPECT_EQ(Sha256Hex(original), fileDigest.Hex());
    EXPECT_EQ(Sha256Hex(copy), copyDigest.Hex());
}

TEST_F(CompressedCopyTest, CopiesThatDoNotMakeTheFileFailAsTheMirrorsFault) {
    const std::string good = Compress(original, 256 * 1024);
    const int64_t len = static_cast<int64_t>(original.size());
    std::string corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0x5a;
    corrupt[corrupt.size() / 2 + 1] ^= 0x33;
    struct Case {
        const char* name;
        std::string copy;
        int64_t len;
        std::string reason;
    };
    const Case cases[] = {
        {"decompresses to more", good, len - 1, "more than"},
        {"decompresses to fewer", good, len + 1, "to " + std::to_string(len) + " of " + std::to_string(len + 1)},
        {"a corrupt frame", corrupt, len, "corrupt"},
        {"cut inside a frame", good.substr(0, good.size() - 100), len, "inside a frame"},
        {"not zstd at all", original.substr(0, 5000), len, "corrupt"},
        // More memory than a file is worth in a 32-bit process: refused before any is taken.
        {"a 128 MiB window", WideWindowFrame(original, 27), len, "too much memory"},
    };
    for (const Case& c : cases) {
        Sha256Sink fileDigest, copyDigest;
        DecompressedFile* file = nullptr;
        const TransferOutcome outcome = Fetch(c.copy, c.len, fileDigest, copyDigest, file);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_TRUE(outcome.mirrorFault) << c.name;
        EXPECT_FALSE(outcome.resumable) << c.name;
        EXPECT_NE(std::string::npos, outcome.reason.find(c.reason)) << c.name << ": " << outcome.reason;
        EXPECT_LE(file->Produced(), c.len) << c.name;
    }
}

TEST_F(CompressedCopyTest, ABombIsCutAtTheFilesSize) {
    // 256 MiB of zeros in a few KiB: the file may hold 1,000 bytes, and no more is ever written.
    const size_t huge = 256u << 20;
    std::string zeros(8u << 20, '\0');
    std::string frame = Compress(zeros, zeros.size(), 19);
    std::string bomb;
    for (size_t at = 0; at < huge; at += zeros.size()) bomb += frame;
    zeros.clear();
    ASSERT_LT(bomb.size(), 100u * 1024);
    Sha256Sink fileDigest, copyDigest;
    DecompressedFile* file = nullptr;
    const TransferOutcome outcome = Fetch(bomb, 1000, fileDigest, copyDigest, file);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(std::string::npos, outcome.reason.find("more than 1000 bytes")) << outcome.reason;
    EXPECT_EQ(0, file->Produced());  // the first piece out of the frame was already too much
    sink.reset();  // closes the file
    EXPECT_LE(ReadFileBytes(Dest()).size(), 1000u);
}

TEST_F(CompressedCopyTest, AFileThatCannotBeMadeIsThisSidesFault) {
    Sha256Sink fileDigest;
    DecompressedFile file(local.Path() + "\\no such folder\\file.bin", 10, {&fileDigest});
    EXPECT_FALSE(file.Open());
    EXPECT_EQ("cannot create the file", file.Refusal());
    EXPECT_FALSE(file.RefusedTheBytes());
}

}  // namespace
