// The player's (or the game team's) cap on the download rate: one budget that every transfer and
// every range request of the process draws its body bytes from, so four files at once share the cap
// instead of each taking it.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

class BandwidthBudget {
public:
    // The process's one budget, which the transfers draw from.
    static BandwidthBudget& Shared();

    // bytesPerSecond <= 0 lifts the cap. A cap below kLowestCap is raised to it: slower, the shares
    // of parallel transfers would fall under the speed floor that fails a dead line.
    void SetCap(int64_t bytesPerSecond);
    int64_t Cap() const { return cap_.load(std::memory_order_relaxed); }

    // n body bytes have arrived: waits until the cap allows them. Without a cap it returns at once.
    // True when it waited: the library then reads a socket that never runs dry, and tells progress
    // only after many reads, so the caller reports from here instead.
    bool Spend(int64_t n);

    // The time (steady microseconds) until which the caller of n bytes arriving at nowUs has to wait;
    // nowUs itself when it may go on. Each call books its bytes on one schedule for all callers, so
    // waits that end late are made up by the next calls instead of slowing the rate down.
    int64_t Book(int64_t n, int64_t nowUs);

    // The receive buffer for a transfer that would take largest bytes at a time: under a cap no more
    // than a sixteenth of a second's worth (at least kSmallestChunk), so the bytes come smoothly
    // instead of in bursts with long waits between them.
    long ReceiveChunk(long largest) const;

    // Body bytes counted so far (capped or not).
    int64_t Spent() const { return spent_.load(std::memory_order_relaxed); }

    static constexpr int64_t kLowestCap = 32 * 1024;
    static constexpr long kSmallestChunk = 4 * 1024;
    // Idle time earns at most this much credit: after a pause the line is used again at once, but
    // never in a burst larger than a tenth of a second at the cap.
    static constexpr int64_t kCreditUs = 100 * 1000;

private:
    std::atomic<int64_t> cap_{0};
    std::atomic<int64_t> spent_{0};
    std::mutex mutex_;
    int64_t due_ = 0;  // when the bytes booked so far are paid for, in steady microseconds
};
