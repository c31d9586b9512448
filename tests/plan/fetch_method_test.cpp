// The way a changed file is fetched, from its sizes, the line's rate and round trip and the local
// costs: a table of figures and the way each must lead to.
#include <gtest/gtest.h>

#include "FetchMethod.h"

namespace {

const int64_t MiB = 1 << 20;

TEST(FetchMethod, TheQuickestWayOnTheLineWins) {
    const LineFacts rehearsed{12.5e6, 0.02};  // 100 Mbit/s, 20 ms
    const LineFacts slow{250e3, 0.1};         // 2 Mbit/s
    const LineFacts loopback{1e9, 0.0002};
    const LineFacts gigabit{125e6, 0.005};
    struct Case {
        const char* name;
        LineFacts line;
        int64_t len, compressedLen, patchLen;
        double patchApplySeconds;
        int64_t deltaFetch;
        int deltaRoundTrips;
        double deltaLocalSeconds;
        FetchMethod expected;
    };
    const Case cases[] = {
        {"nothing but the file", rehearsed, 40 * MiB, -1, -1, 0, -1, 0, 0, FetchMethod::kPlain},
        {"a copy half the size", rehearsed, 40 * MiB, 20 * MiB, -1, 0, -1, 0, 0, FetchMethod::kCompressed},
        // On the fastest line the decompression sets the pace, and a copy loses however much it saves.
        {"copy on a line faster than decompression", loopback, 400 * MiB, 380 * MiB, -1, 0, -1, 0, 0, FetchMethod::kPlain},
        {"copy on a gigabit line", gigabit, 400 * MiB, 40 * MiB, -1, 0, -1, 0, 0, FetchMethod::kCompressed},
        // The resource archive: a delta of 68 % whose old copy takes long to read loses to the whole file.
        {"delta saving less than it costs", rehearsed, 41 * MiB, -1, -1, 0, 28 * MiB, 30, 2.0, FetchMethod::kPlain},
        {"delta saving more than it costs", rehearsed, 41 * MiB, -1, -1, 0, 3 * MiB, 10, 0.3, FetchMethod::kDelta},
        {"small delta against a smaller copy", rehearsed, 41 * MiB, 5 * MiB, -1, 0, 6 * MiB, 4, 0.3,
         FetchMethod::kCompressed},
        // The shared library: a patch of 3 % beats the delta of 93 % and the copy of 40 %.
        {"patch", rehearsed, 66 * MiB, 26 * MiB, 2 * MiB, 0.4, 61 * MiB, 40, 0.5, FetchMethod::kPatch},
        {"patch that applies too slowly", rehearsed, 10 * MiB, 4 * MiB, 1 * MiB, 30.0, -1, 0, 0,
         FetchMethod::kCompressed},
        // Fewer bytes than the copy, but the seconds of applying (old and new copy through the decoder)
        // cost more than the bytes it saves.
        {"patch of 4/5 of the copy", rehearsed, 40 * MiB, 10 * MiB, 8 * MiB, 0.42, -1, 0, 0, FetchMethod::kCompressed},
        {"patch of 1/5 of the copy", rehearsed, 40 * MiB, 10 * MiB, 2 * MiB, 0.42, -1, 0, 0, FetchMethod::kPatch},
        {"patch and the file alone", rehearsed, 5 * MiB, -1, 280 * 1024, 0.05, -1, 0, 0, FetchMethod::kPatch},
        {"patch saving less than its applying", rehearsed, 5 * MiB, -1, 4 * MiB, 0.1, -1, 0, 0, FetchMethod::kPlain},
        // Where bytes are nearly free, applying is all that counts.
        {"patch on loopback", loopback, 40 * MiB, 10 * MiB, 2 * MiB, 0.42, -1, 0, 0, FetchMethod::kPlain},
        {"patch on a slow line", slow, 40 * MiB, 10 * MiB, 8 * MiB, 0.42, -1, 0, 0, FetchMethod::kPatch},
        // The delta at its best for a changed file: its index, a second request, reading and copying.
        {"patch against a delta fetching the difference raw", rehearsed, 66 * MiB, 20 * MiB, 2 * MiB, 0.56, 8 * MiB, 2,
         0.52, FetchMethod::kPatch},
        {"patch against a delta fetching less than the patch", rehearsed, 66 * MiB, 20 * MiB, 2 * MiB, 0.56, 1 * MiB, 2,
         0.52, FetchMethod::kDelta},
        {"a tie between patch and delta goes to the patch", rehearsed, 10 * MiB, -1, 1 * MiB, 0.02, 1 * MiB, 2, 0,
         FetchMethod::kPatch},
        // On a slow line bytes are nearly everything: the delta's local seconds no longer matter.
        {"slow line takes the fewest bytes", slow, 41 * MiB, 20 * MiB, -1, 0, 8 * MiB, 30, 3.0, FetchMethod::kDelta},
        {"many round trips on a slow line", slow, 2 * MiB, 1 * MiB, -1, 0, 900 * 1024, 200, 0, FetchMethod::kCompressed},
        {"empty file", rehearsed, 0, -1, -1, 0, -1, 0, 0, FetchMethod::kPlain},
        {"a tie goes to the simpler way", rehearsed, 10 * MiB, 10 * MiB, -1, 0, 10 * MiB, 1, 0, FetchMethod::kPlain},
    };
    for (const Case& c : cases) {
        FileWays ways;
        ways.len = c.len;
        ways.compressedLen = c.compressedLen;
        ways.patchLen = c.patchLen;
        ways.patchApplySeconds = c.patchApplySeconds;
        ways.deltaFetchBytes = c.deltaFetch;
        ways.deltaRoundTrips = c.deltaRoundTrips;
        ways.deltaLocalSeconds = c.deltaLocalSeconds;
        const MethodChoice choice = ChooseMethod(ways, c.line);
        EXPECT_EQ(MethodName(c.expected), std::string(MethodName(choice.method))) << c.name << ": " << choice.why;
        EXPECT_EQ(0u, choice.why.find(MethodName(c.expected))) << c.name << ": " << choice.why;
    }
}

TEST(FetchMethod, TheReasonNamesEveryWayOfferedWithItsTime) {
    FileWays ways;
    ways.len = 25 * 1000 * 1000;
    ways.compressedLen = 10 * 1000 * 1000;
    ways.deltaFetchBytes = 20 * 1000 * 1000;
    ways.deltaRoundTrips = 5;
    ways.deltaLocalSeconds = 1;
    const MethodChoice choice = ChooseMethod(ways, LineFacts{10e6, 0.1});
    EXPECT_EQ(FetchMethod::kCompressed, choice.method);
    EXPECT_DOUBLE_EQ(1.1, choice.seconds);
    EXPECT_EQ("compressed copy 1.100 s against plain file 2.600 s, delta 3.500 s", choice.why);
}

}  // namespace
