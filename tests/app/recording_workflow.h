// The update procedure without its window: what would reach the window or the user is recorded.
#pragma once
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "UpdateWorkflow.h"

namespace apptest {

// Records what would reach the window or the user instead of sending or ending the process.
class RecordingWorkflow : public UpdateWorkflow {
public:
    std::vector<UINT> Handovers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handovers_;
    }
    std::vector<std::string> Endings() {
        std::lock_guard<std::mutex> lock(mutex_);
        return endings_;
    }
    // True once something was handed over or ended, within the time limit.
    bool WaitForOutcome(DWORD ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [this] { return !handovers_.empty() || !endings_.empty(); });
    }

protected:
    void HandOver(UINT message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        handovers_.push_back(message);
        changed_.notify_all();
    }
    void EndWithMessage(const char* text, const char* caption) override {
        std::lock_guard<std::mutex> lock(mutex_);
        endings_.push_back(std::string(caption) + "|" + text);
        changed_.notify_all();
    }
    int64_t TickNow() override { return fixedTick ? fixedTick : UpdateWorkflow::TickNow(); }

public:
    int64_t fixedTick = 0;  // 0: the real clock

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<UINT> handovers_;
    std::vector<std::string> endings_;
};

}  // namespace apptest
