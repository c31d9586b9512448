// Progress of several transfers at once, told as one figure: the bytes of finished files plus what
// each transfer in flight holds, never less than the figure told before (a retry that starts its
// file over does not take the bar back).
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

// Reports closer together than this are not passed on: a player cannot read more, and each one costs
// a log line and a window update while the transfers wait for the lock.
constexpr int64_t kTallyReportSpacingMs = 100;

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

    // The transfer in slot holds current bytes of a file of total bytes (0: not known), at nowMs on
    // a steady clock. Runs f(done, finished, total) under the lock, so reports reach the display one
    // at a time and in the order of their figures; done - finished is what the transfers in flight
    // count for. A report that changes nothing told, or comes sooner than kTallyReportSpacingMs
    // after the last one told, is only remembered (Flush tells it).
    template <typename F>
    void Tell(int slot, int64_t current, int64_t total, int64_t nowMs, F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        At(slot) = current > 0 ? current : 0;
        total_ = total;
        const int64_t done = Done();
        if (told_ && ((done == toldDone_ && total == toldTotal_) || nowMs - toldAtMs_ < kTallyReportSpacingMs))
            return;
        toldAtMs_ = nowMs;
        TellNow(done, f);
    }

    // Tells the figure a report left untold, if any: for the end of the transfers, so the display
    // shows where they ended.
    template <typename F>
    void Flush(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t done = Done();
        if (told_ && done == toldDone_ && total_ == toldTotal_) return;
        TellNow(done, f);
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
        if (sum > max_) max_ = sum;
        return max_;
    }
    template <typename F>
    void TellNow(int64_t done, F f) {
        told_ = true;
        toldDone_ = done;
        toldTotal_ = total_;
        f(done, finished_, total_);
    }

    mutable std::mutex mutex_;
    std::vector<int64_t> inFlight_;
    int64_t finished_ = 0;
    int64_t max_ = 0;  // the highest figure reached, which nothing told falls below
    int64_t total_ = 0;
    bool told_ = false;
    int64_t toldDone_ = 0, toldTotal_ = 0, toldAtMs_ = 0;
};
