// Ranges of one file fetched on a few threads at once, one fetcher (and so one connection) each,
// handed out in order so the earliest ranges arrive first while the caller works through the file.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeltaAssembly.h"

// Ranges in flight at once for one file: enough to hide a far mirror's answer delay behind the
// others, few enough to stay polite to it.
constexpr size_t kParallelRanges = 4;

class RangeWorkers {
public:
    // job(i, fetcher, stop, why): fetches job i; false marks it failed (why telling the cause), and no
    // further job is started. A job should give up early once stop is set.
    typedef std::function<bool(size_t i, RangeFetcher& fetcher, const std::atomic<bool>& stop, std::string& why)> Job;

    // Starts one thread per fetcher (no more than there are jobs), or as many as can be started.
    RangeWorkers(const std::vector<RangeFetcher*>& fetchers, size_t jobs, Job job);
    // Stops and waits for every thread.
    ~RangeWorkers();
    RangeWorkers(const RangeWorkers&) = delete;
    RangeWorkers& operator=(const RangeWorkers&) = delete;

    // Waits for job i to end, calling tick about every tenth of a second meanwhile. True when it succeeded.
    bool Wait(size_t i, const std::function<void()>& tick = nullptr);
    // No job starts any more; running ones see stop set.
    void Stop();
    // The cause told by the job that failed first: the others may only have been stopped by it.
    std::string FirstFailure();

private:
    enum State : char { kPending, kDone, kFailed };
    void Run(RangeFetcher* fetcher);
    // Takes the next job and runs it; false when none is left to take.
    bool RunNext(RangeFetcher* fetcher);

    Job job_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<State> state_;
    std::string firstFailure_;
    size_t next_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
    RangeFetcher* waiter_ = nullptr;  // the fetcher Wait runs jobs with when no thread started
};
