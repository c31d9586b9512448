// Progress of several transfers at once, told as one figure: the bytes of finished files plus what
// each transfer in flight holds, never less than the figure told before (a retry that starts its
// file over does not take the bar back).
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class TransferTally {
public:
    explicit TransferTally(int slots) : inFlight_(slots > 0 ? slots : 1, 0) {}

    // The file in slot is verified and counts length bytes; the slot is free again. f(finished)
    // runs under the lock, so whoever reads the finished bytes sees them change with the slot.
    template <typename F>
    void Finish(int slot, int64_t length, F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ += length > 0 ? length : 0;
        At(slot) = 0;
        Done();
        f(finished_);
    }

    // The transfer in slot holds current bytes of its file. Runs f(done, finished) under the lock, so
    // reports reach the display one at a time and in the order of their figures; done - finished is
    // what the transfers in flight count for.
    template <typename F>
    void Tell(int slot, int64_t current, F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        At(slot) = current > 0 ? current : 0;
        const int64_t done = Done();
        f(done, finished_);
    }

    // Runs f() under the lock: for changes to what the reports are read against (the planned total).
    template <typename F>
    void Locked(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        f();
    }

private:
    int64_t& At(int slot) {
        return inFlight_[slot >= 0 && static_cast<size_t>(slot) < inFlight_.size() ? static_cast<size_t>(slot) : 0];
    }
    int64_t Done() {
        int64_t sum = finished_;
        for (int64_t v : inFlight_) sum += v;
        if (sum > told_) told_ = sum;
        return told_;
    }

    mutable std::mutex mutex_;
    std::vector<int64_t> inFlight_;
    int64_t finished_ = 0;
    int64_t told_ = 0;
};
