/*
 * Runs a fixed set of indexed jobs on one thread per fetcher, handing out indices in rising order,
 * while a caller waits on them one index at a time. Workers and waiters share the per-job states,
 * the next index and the stop flag under one mutex, and the condition variable wakes waiters after
 * each change. A failed job stops every worker from claiming more.
 */
#include "RangeWorkers.h"

#include <chrono>

RangeWorkers::RangeWorkers(const std::vector<RangeFetcher*>& fetchers, size_t jobs, Job job)
    : job_(std::move(job)), state_(jobs, kPending) {
    for (size_t t = 0; t < fetchers.size() && t < jobs; ++t) threads_.emplace_back(&RangeWorkers::Run, this, fetchers[t]);
    // Only as many threads start as there are fetchers or jobs, whichever is fewer.
    if (threads_.empty()) stop_ = true;  // nothing can fetch: every wait ends at once
}

RangeWorkers::~RangeWorkers() {
    Stop();
    for (std::thread& t : threads_) t.join();
}

void RangeWorkers::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
}

void RangeWorkers::Run(RangeFetcher* fetcher) {
    for (;;) {
        size_t i;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_ || next_ >= state_.size()) return;
            i = next_++;
        }
        // The job runs without the lock, so other workers can claim and finish indices meanwhile.
        const bool ok = job_(i, *fetcher, stop_);
        std::lock_guard<std::mutex> lock(mutex_);
        state_[i] = ok ? kDone : kFailed;
        // Any one failure ends the run: no worker claims a new index after this.
        if (!ok) stop_ = true;
        changed_.notify_all();
    }
}

bool RangeWorkers::Wait(size_t i, const std::function<void()>& tick) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (i >= state_.size()) return false;
    // A job never started once the workers stopped will not end by itself.
    while (state_[i] == kPending && !(stop_ && i >= next_)) {
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        // tick runs with the lock released, so it never holds up a worker that is reporting a
        // result.
        if (tick && state_[i] == kPending) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    return state_[i] == kDone;
}
