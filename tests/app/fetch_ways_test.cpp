// The figures the plan weighs a patch with, from a file's manifest entry and the sizes of the old copy
// and the patch, to the way they lead to: real releases' pairs first, then the edges.
#include <gtest/gtest.h>

#include <string>

#include "FetchWays.h"
#include "ModuleManifest.h"

namespace {

const int64_t KiB = 1024;
const int64_t MiB = 1 << 20;

TEST(FetchWays, APatchIsTakenWhereItIsQuickestOnTheAssumedLine) {
    struct Case {
        const char* name;
        int64_t len, oldLen, copyLen, indexHeadLen, patchLen;  // copyLen, indexHeadLen 0: none named
        FetchMethod expected;
    };
    const Case cases[] = {
        // A security update of a shared library and a resource archive across a major version, as published.
        {"library", 69486592, 69486560, 20412 * KiB, 0, 2446 * KiB, FetchMethod::kPatch},
        {"library beside its index", 69486592, 69486560, 20412 * KiB, 8 * KiB, 2446 * KiB, FetchMethod::kPatch},
        {"resource archive beside its index", 43276232, 37689560, 10136 * KiB, 8 * KiB, 2834 * KiB,
         FetchMethod::kPatch},
        {"program beside its index", 5272 * KiB, 5250 * KiB, 1752 * KiB, 2 * KiB, 277 * KiB, FetchMethod::kPatch},
        // Fewer bytes than the copy, but applying reads the old copy and writes the new one.
        {"patch of 4/5 of the copy", 40 * MiB, 40 * MiB, 10 * MiB, 0, 8 * MiB, FetchMethod::kCompressed},
        {"patch from a far larger old copy", 10 * MiB, 400 * MiB, 5 * MiB, 0, 1 * MiB, FetchMethod::kCompressed},
        {"patch saving less than its applying", 5 * MiB, 5 * MiB, 0, 0, 4800 * KiB, FetchMethod::kPlain},
        // Half the file differs and nothing compresses: even raw, the delta's best fetch is no larger than
        // the patch, and it reads each copy once where the patch's applying is slower.
        {"half the file beside an index", 100 * MiB, 100 * MiB, 0, 8 * KiB, 50 * MiB, FetchMethod::kDelta},
        {"half the file without an index", 100 * MiB, 100 * MiB, 0, 0, 50 * MiB, FetchMethod::kPatch},
    };
    for (const Case& c : cases) {
        Asset asset;
        asset.path = "data/file.bin";
        asset.len = c.len;
        if (c.copyLen) {
            asset.zstd = "data/file.bin.zst";
            asset.zstdLen = c.copyLen;
        }
        if (c.indexHeadLen) {
            asset.blockIndex = "data/file.bin.blockindex";
            asset.blockIndexHeadLen = c.indexHeadLen;
            asset.blockIndexLen = c.indexHeadLen + c.len / 4096 * 20;
        }
        const FileWays ways = PatchWays(asset, c.oldLen, c.patchLen);
        EXPECT_EQ(c.patchLen, ways.patchLen) << c.name;
        const MethodChoice choice = ChooseMethod(ways, AssumedLine());
        EXPECT_EQ(std::string(MethodName(c.expected)), MethodName(choice.method)) << c.name << ": " << choice.why;
    }
}

}  // namespace
