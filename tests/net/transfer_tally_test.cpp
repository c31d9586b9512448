// One progress figure over several transfers: never backwards, and passed on only when it moved and
// not more often than the display can show.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TransferTally.h"

namespace {

struct Told {
    int64_t done, finished, total;
};

TEST(TransferTally, TellsEachNewFigureOnceAndSpacedAndTheLastOneOnFlush) {
    const int64_t gap = kTallyReportSpacingMs;
    enum Kind { Report, Finish, Flush };
    struct Step {
        const char* what;
        Kind kind;
        int slot;
        int64_t bytes, total, atMs;  // current bytes of a report, or the length of a finished file
        bool told;
        Told figure;  // what was told, when told
    };
    const Step steps[] = {
        {"first report", Report, 0, 0, 0, 1000, true, {0, 0, 0}},
        {"same figure later", Report, 0, 0, 0, 1000 + gap, false, {}},
        {"size now known", Report, 0, 0, 500, 1000 + gap, true, {0, 0, 500}},
        {"too soon after", Report, 1, 300, 700, 1000 + 2 * gap - 1, false, {}},
        {"spacing reached", Report, 0, 100, 500, 1000 + 2 * gap, true, {400, 0, 500}},
        {"file done", Finish, 0, 500, 0, 0, false, {}},
        // 500 finished + 0 in flight, but 800 was reached: the figure stays
        {"retry starts over", Report, 1, 0, 700, 1000 + 3 * gap, true, {800, 500, 700}},
        {"flush with nothing new", Flush, 0, 0, 0, 0, false, {}},
        {"past the best", Report, 1, 350, 700, 1000 + 4 * gap, true, {850, 500, 700}},
        {"early report", Report, 1, 400, 700, 1000 + 4 * gap + 1, false, {}},
        {"flush tells it", Flush, 0, 0, 0, 0, true, {900, 500, 700}},
        {"nothing left to flush", Flush, 0, 0, 0, 0, false, {}},
        {"slot out of range counts as slot 0", Report, 9, 50, 700, 1000 + 6 * gap, true, {950, 500, 700}},
    };
    TransferTally tally(2);
    for (const Step& s : steps) {
        std::vector<Told> told;
        auto record = [&](int64_t done, int64_t finished, int64_t total) { told.push_back({done, finished, total}); };
        if (s.kind == Report) tally.Tell(s.slot, s.bytes, s.total, s.atMs, record);
        if (s.kind == Finish) tally.Finish(s.slot, s.bytes, [](int64_t) {});
        if (s.kind == Flush) tally.Flush(record);
        ASSERT_EQ(s.told ? 1u : 0u, told.size()) << s.what;
        if (s.told) {
            EXPECT_EQ(s.figure.done, told[0].done) << s.what;
            EXPECT_EQ(s.figure.finished, told[0].finished) << s.what;
            EXPECT_EQ(s.figure.total, told[0].total) << s.what;
        }
    }
}

}  // namespace
