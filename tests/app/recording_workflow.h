// The update procedure without its window: what would reach the window or the user is recorded.
#pragma once
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include "DebugTrace.h"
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

// The bytes the display was told while it lives (what the download callback's lines say, read back
// from the log), in order.
class ShownProgress {
public:
    ShownProgress() {
        Figures_().clear();
        SetDebugTraceSink(Record);
    }
    ~ShownProgress() { SetDebugTraceSink(nullptr); }
    std::vector<int64_t> Figures() const { return Figures_(); }

private:
    static std::vector<int64_t>& Figures_() {
        static std::vector<int64_t> figures;
        return figures;
    }
    static void Record(const char* line) {
        long long current = 0;
        if (activeDialog && sscanf(line, "CMainDlg::MyDownloadCallback currentLen: %lld", &current) == 1)
            Figures_().push_back(activeDialog->completedBytes + current);
    }
};

}  // namespace apptest
