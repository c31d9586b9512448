// The download cap's schedule: one for every caller, made up after late waits, credit for idle time
// bounded, and the receive chunks it asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>

#include "BandwidthBudget.h"

namespace {

const int64_t kSecond = 1000000;

TEST(BandwidthBudget, BooksEveryCallerOnOneSchedule) {
    const int64_t cap = 100 * 1024;
    const int64_t credit = BandwidthBudget::kCreditUs;
    struct Step {
        const char* what;
        int64_t bytes, atUs;
        int64_t dueUs;  // when the booked bytes are paid for
    };
    // A second's worth of bytes costs a second, wherever it comes from.
    const int64_t start = 10 * kSecond - credit;  // the first caller finds the whole credit earned
    const Step steps[] = {
        {"first bytes use the idle credit", cap / 10, 10 * kSecond, start + kSecond / 10},
        {"a second caller queues behind", cap / 2, 10 * kSecond, start + kSecond * 6 / 10},
        {"a late waker is not charged its lateness", cap / 10, start + kSecond * 6 / 10 + credit / 2,
         start + kSecond * 7 / 10},
        {"a long pause earns no more than the credit", cap / 10, 20 * kSecond, 20 * kSecond - credit + kSecond / 10},
        {"no bytes book nothing", 0, 20 * kSecond, 20 * kSecond},
    };
    BandwidthBudget budget;
    budget.SetCap(cap);
    for (const Step& s : steps) EXPECT_EQ(s.dueUs, budget.Book(s.bytes, s.atUs)) << s.what;

    // Without a cap nobody waits.
    BandwidthBudget open;
    EXPECT_EQ(5 * kSecond, open.Book(1 << 30, 5 * kSecond));
    // Lifting a cap forgets its bookings: a later one starts from the clock.
    budget.SetCap(0);
    budget.SetCap(cap);
    EXPECT_EQ(21 * kSecond - credit + kSecond, budget.Book(cap, 21 * kSecond));
    // A huge count is bounded, not overflowed.
    EXPECT_GT(budget.Book(INT64_MAX, 22 * kSecond), 22 * kSecond);
}

TEST(BandwidthBudget, CapAndChunkFollowTheSetting) {
    const int64_t lowest = BandwidthBudget::kLowestCap;
    const long largest = 512 * 1024;
    const struct {
        int64_t set, cap;
        long chunk;
    } cases[] = {
        {0, 0, largest},
        {-5, 0, largest},
        {1, lowest, BandwidthBudget::kSmallestChunk},
        {256 * 1024, 256 * 1024, 16 * 1024},
        {4 * 1024 * 1024, 4 * 1024 * 1024, 256 * 1024},
        {64LL * 1024 * 1024, 64LL * 1024 * 1024, largest},
    };
    for (const auto& c : cases) {
        BandwidthBudget budget;
        budget.SetCap(c.set);
        EXPECT_EQ(c.cap, budget.Cap()) << c.set;
        EXPECT_EQ(c.chunk, budget.ReceiveChunk(largest)) << c.set;
    }
}

// Spend really waits: four chunks of half a second's worth cannot all pass in less than two seconds
// less the idle credit (a lower bound only, which a slow machine cannot break).
TEST(BandwidthBudget, SpendWaitsOutTheSchedule) {
    BandwidthBudget budget;
    budget.SetCap(64 * 1024);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) budget.Spend(32 * 1024);
    const auto tookUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(tookUs, 2 * kSecond - BandwidthBudget::kCreditUs - 4 * 1000);
    EXPECT_EQ(128 * 1024, budget.Spent());
}

}  // namespace
