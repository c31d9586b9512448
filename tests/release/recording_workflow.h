// The update procedure as the tests run it: what would reach the window or the player is recorded
// as its outcome instead of sent or shown.
#pragma once
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "UpdateWorkflow.h"

namespace apptest {

class RecordingWorkflow : public UpdateWorkflow {
public:
    bool WaitForOutcome(DWORD ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !outcome.empty(); });
    }
    // "installer", "complete" or the text of the message that would end the process.
    std::string Outcome() {
        std::lock_guard<std::mutex> lock(mutex_);
        return outcome;
    }

protected:
    void HandOver(UINT message) override { Record(message == WM_RUN_INSTALLER ? "installer" : "complete"); }
    void EndWithMessage(const char* text, const char*) override { Record(text); }

private:
    void Record(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome = what;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string outcome;
};

}  // namespace apptest
