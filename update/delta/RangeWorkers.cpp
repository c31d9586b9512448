/*
 * Hands job indices out in ascending order to one thread per fetcher; each job's outcome goes into
 * state_ under mutex_, and changed_ wakes waiters. The first failure sets stop_, so no later job
 * starts, and Wait then reports any unstarted job as not done.
 */
#include "RangeWorkers.h"

#include <chrono>

#include "ThreadStart.h"

RangeWorkers::RangeWorkers(const std::vector<RangeFetcher*>& fetchers, size_t jobs, Job job)
    : job_(std::move(job)), state_(jobs, kPending) {
    // A thread that fails to start ends the loop, and the jobs simply go to the threads already
    // running.
    for (size_t t = 0; t < fetchers.size() && t < jobs; ++t)
        if (!TryStartThread(threads_, &RangeWorkers::Run, this, fetchers[t])) break;
    // Not one thread to be had: the waiting thread fetches each job itself as it waits for it.
    if (threads_.empty() && !fetchers.empty()) waiter_ = fetchers[0];
    if (threads_.empty() && !waiter_) stop_ = true;  // nothing can fetch: every wait ends at once
}

RangeWorkers::~RangeWorkers() {
    // Stop comes first, so each thread leaves its loop after its current job and join returns.
    Stop();
    for (std::thread& t : threads_) t.join();
}

void RangeWorkers::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
}

std::string RangeWorkers::FirstFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return firstFailure_.empty() ? "stopped" : firstFailure_;
}

void RangeWorkers::Run(RangeFetcher* fetcher) {
    while (RunNext(fetcher)) {
    }
}

bool RangeWorkers::RunNext(RangeFetcher* fetcher) {
    size_t i;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || next_ >= state_.size()) return false;
        i = next_++;
    }
    std::string why;
    // This runs outside the lock, so other threads take and run jobs meanwhile.
    const bool ok = job_(i, *fetcher, stop_, why);
    std::lock_guard<std::mutex> lock(mutex_);
    state_[i] = ok ? kDone : kFailed;
    if (!ok && firstFailure_.empty()) firstFailure_ = why.empty() ? "failed" : why;
    if (!ok) stop_ = true;
    changed_.notify_all();
    return true;
}

bool RangeWorkers::Wait(size_t i, const std::function<void()>& tick) {
    // Jobs are taken in order, so running the next ones here reaches job i.
    if (waiter_ && i < state_.size())
        while (state_[i] == kPending && RunNext(waiter_)) {
        }
    std::unique_lock<std::mutex> lock(mutex_);
    if (i >= state_.size()) return false;
    // A job never started once the workers stopped will not end by itself.
    while (state_[i] == kPending && !(stop_ && i >= next_)) {
        changed_.wait_for(lock, std::chrono::milliseconds(100));
        if (tick && state_[i] == kPending) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
    return state_[i] == kDone;
}
