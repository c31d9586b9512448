// The join gap chosen from what the version check saw of the line, with the figures it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "JoinGap.h"
#include "PackPlan.h"

namespace {

// Each expected gap is the request time multiplied by the speed of the large answer once one
// request's wait is taken off. For {20, 1 MiB, 104}, 1048576 bytes over 104 − 20 = 84 ms gives
// 12483047 bytes/s, and 20 ms of that gives 249660 bytes, both rounded down.
TEST(JoinGap, ChosenFromTheVersionChecksAnswers) {
    const struct {
        const char* what;
        LineSample sample;
        int64_t gap;
        const char* why;
    } cases[] = {
        {"20 ms a request, 1 MiB in 104 ms", {20, 1 << 20, 104}, 249660, "a request 20 ms, 12483047 bytes/s"},
        {"loopback: a millisecond a request", {1, 1 << 20, 11}, 104857, "a request 1 ms, 104857600 bytes/s"},
        {"a slow line: 100 ms and 100 KiB/s", {100, 512 * 1024, 5100}, 10485, "a request 100 ms, 104857 bytes/s"},
        {"a long wait on a fast line is bounded", {2000, 64 << 20, 2100}, kMostJoinGap, "a request 2000 ms, 671088640 bytes/s"},
        {"too small an answer to tell the speed", {20, 4096, 25}, kDefaultJoinGap, nullptr},
        {"the answer no slower than a request", {20, 1 << 20, 20}, kDefaultJoinGap, nullptr},
        {"no small answer timed", {0, 1 << 20, 100}, kDefaultJoinGap, nullptr},
        {"nothing seen", {}, kDefaultJoinGap, nullptr},
        {"figures past any real wait", {INT64_MAX, INT64_MAX, INT64_MAX}, kDefaultJoinGap, nullptr},
        {"negative figures", {-5, -1, -2}, kDefaultJoinGap, nullptr},
        {"huge byte count", {1, INT64_MAX, 2}, kMostJoinGap, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh string each case keeps a reason left by an earlier case from passing the
        // non-empty check below.
        std::string why;
        EXPECT_EQ(c.gap, JoinGapFrom(c.sample, why));
        // Cases that fall back to a constant carry no expected text, so only the presence of some
        // reason is checked.
        if (c.why)
            EXPECT_EQ(c.why, why);
        else
            EXPECT_FALSE(why.empty());
    }
}

}  // namespace
