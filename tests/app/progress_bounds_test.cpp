// The byte, percentage and bar display never runs past the total, whoever reports the bytes.
#include <gtest/gtest.h>
#include <cstdint>
#include "ProgressDisplay.h"

TEST(ProgressBounds, NeverMoreDoneThanTotalNorPastAHundred) {
    const struct {
        int64_t done, total;
        const char *length, *percent;
        int bar;
    } cases[] = {
        {524288, 2097152, "512.0 KB / 2.0 MB", "25 %", 25},
        {100, 100, "100.0 B / 100.0 B", "100 %", 100},
        {101, 100, "100.0 B / 100.0 B", "100 %", 100},
        {1073741824, 1000, "1000.0 B / 1000.0 B", "100 %", 100},  // a server sending on and on
        {INT64_MAX, 1000, "1000.0 B / 1000.0 B", "100 %", 100},
        {INT64_MAX, INT64_MAX, "8388608.0 TB / 8388608.0 TB", "100 %", 100},
        {INT64_MAX / 2 + 1, INT64_MAX, "4194304.0 TB / 8388608.0 TB", "50 %", 50},  // no overflow on the way
        {-5, 100, "0.0 B / 100.0 B", "0 %", 0},
        {0, 0, "0.0 B / 0.0 B", "0 %", 0},  // the size is not known yet
    };
    for (const auto& c : cases) {
        ProgressDisplay display;
        display.SetProgress(60);
        display.SetTransferred(c.done, c.total);
        const ProgressDisplay::Values v = display.Take();
        EXPECT_EQ(c.length, v.length) << c.done << " of " << c.total;
        EXPECT_EQ(c.percent, v.percent) << c.done << " of " << c.total;
        EXPECT_EQ(c.bar, v.progress) << c.done << " of " << c.total;
    }
}
