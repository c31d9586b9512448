// Whether a packed file comes with its pack's range or alone: a table of sizes and lines and the way
// each must lead to.
#include <gtest/gtest.h>

#include "PackWay.h"

namespace {

const int64_t KiB = 1024;

TEST(PackWay, ThePackWinsUnlessTheFileAloneIsQuicker) {
    const LineFacts rehearsed{12.5e6, 0.02};  // 100 Mbit/s, 20 ms: a round trip carries 250,000 bytes
    const LineFacts loopback{1e9, 0.0002};
    const struct {
        const char* name;
        LineFacts line;
        int64_t len, compressedLen, patchLen;  // the file's own ways (-1: not offered)
        int64_t packBytes;
        bool framed;
        bool pack;
    } cases[] = {
        {"small file, plain pack, no copy", rehearsed, 50 * KiB, -1, -1, 50 * KiB, false, true},
        {"small file whose copy saves a little", rehearsed, 50 * KiB, 10 * KiB, -1, 50 * KiB, false, true},
        // 900 KiB that a copy brings in 300: the 600 saved take longer than a round trip.
        {"copy saving more than a round trip carries", rehearsed, 900 * KiB, 300 * KiB, -1, 900 * KiB, false, false},
        {"the same file in a compressed pack", rehearsed, 900 * KiB, 300 * KiB, -1, 310 * KiB, true, true},
        {"a frame as small as the copy", rehearsed, 900 * KiB, 300 * KiB, -1, 300 * KiB, true, true},
        {"a patch far smaller than the file", rehearsed, 900 * KiB, -1, 2 * KiB, 900 * KiB, false, false},
        {"a small patch of a small file", rehearsed, 40 * KiB, -1, 2 * KiB, 40 * KiB, false, true},
        // Faster than decoding: the frames' decoding sets the pace, and the plain file alone wins.
        {"frames on a line faster than decoding", LineFacts{1e12, 0.0000001}, 900 * KiB, -1, -1, 300 * KiB, true,
         false},
        {"plain pack on loopback", loopback, 900 * KiB, 300 * KiB, -1, 900 * KiB, false, true},
        {"a tie goes to the pack", LineFacts{1000, 0}, 1000, -1, -1, 1000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileWays ways;
        ways.len = c.len;
        ways.compressedLen = c.compressedLen;
        ways.patchLen = c.patchLen;
        const MethodChoice own = ChooseMethod(ways, c.line);
        const PackWayChoice choice = ChoosePackOrOwn(ways, c.packBytes, c.framed, own, c.line);
        EXPECT_EQ(c.pack, choice.pack) << choice.why;
        EXPECT_NE(std::string::npos, choice.why.find(MethodName(own.method))) << choice.why;
        EXPECT_EQ(0u, choice.why.find(c.framed ? "compressed pack " : "pack ")) << choice.why;
    }
}

}  // namespace
