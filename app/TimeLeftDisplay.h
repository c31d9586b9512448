// The time-left text as the progress reports and a clock tick feed it. Reports stop while the line
// is stalled (nothing changed to report), so the tick is what lets the text tell a stall.
#pragma once
#include <cstdint>
#include <mutex>

#include "ProgressDisplay.h"
#include "RemainingTime.h"

class TimeLeftDisplay {
public:
    explicit TimeLeftDisplay(ProgressDisplay& display) : display_(display) {}

    // Bytes done of total at nowMs (a steady clock); a total of 0 or less is not known: nothing shown.
    void Report(int64_t nowMs, int64_t done, int64_t total);
    // The clock alone, between reports.
    void Tick(int64_t nowMs);
    // Nothing left to show (the transfers are over).
    void Clear();

private:
    void ShowLocked(int64_t nowMs);

    ProgressDisplay& display_;
    std::mutex lock_;
    RemainingTime estimate_;
    int64_t done_ = 0;
    int64_t total_ = 0;
};
