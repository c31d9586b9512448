#include "BandwidthBudget.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace {

// No booking reaches further than a day: the schedule's sums stay far from overflowing.
const int64_t kLongestWaitMs = 30 * 1000;
const int64_t kLongestBookingUs = 24LL * 3600 * 1000000;

int64_t SteadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

BandwidthBudget& BandwidthBudget::Shared() {
    static BandwidthBudget budget;
    return budget;
}

void BandwidthBudget::SetCap(int64_t bytesPerSecond) {
    cap_.store(bytesPerSecond <= 0 ? 0 : std::max(bytesPerSecond, kLowestCap), std::memory_order_relaxed);
    if (bytesPerSecond <= 0) {
        // A later cap starts from now, not from bookings made under an older one.
        std::lock_guard<std::mutex> lock(mutex_);
        due_ = 0;
    }
}

int64_t BandwidthBudget::Book(int64_t n, int64_t nowUs) {
    const int64_t cap = Cap();
    if (cap <= 0 || n <= 0) return nowUs;
    // In floating point, bounded: n * 1,000,000 could overflow for a huge n.
    const long double exact = static_cast<long double>(n) * 1000000 / cap;
    const int64_t cost = exact < kLongestBookingUs ? static_cast<int64_t>(exact) : kLongestBookingUs;
    std::lock_guard<std::mutex> lock(mutex_);
    due_ = std::max(due_, nowUs - kCreditUs) + cost;
    return due_;
}

bool BandwidthBudget::Spend(int64_t n) {
    spent_.fetch_add(n, std::memory_order_relaxed);
    if (Cap() <= 0) return false;
    const int64_t now = SteadyUs();
    const int64_t until = Book(n, now);
    // A wait cut short to the millisecond is made up by the next booking, which starts from the
    // schedule, not from the clock. No single wait is longer than a few seconds at the caps'
    // chunk sizes; the bound only keeps a cap set in the middle of a large chunk from hanging it.
    const int64_t waitMs = (until - now) / 1000;
    if (waitMs > 0) Sleep(static_cast<DWORD>(std::min<int64_t>(waitMs, kLongestWaitMs)));
    return true;
}

long BandwidthBudget::ReceiveChunk(long largest) const {
    const int64_t cap = Cap();
    if (cap <= 0) return largest;
    return static_cast<long>(std::min<int64_t>(largest, std::max<int64_t>(kSmallestChunk, cap / 16)));
}
