/*
 * Feeds a RemainingTime estimate under one mutex, so a report and a tick never interleave. Clear
 * sets the total to zero, and ticks then show nothing until the next report.
 */
#include "TimeLeftDisplay.h"

void TimeLeftDisplay::Report(int64_t nowMs, int64_t done, int64_t total) {
    std::lock_guard<std::mutex> guard(lock_);
    done_ = done;
    total_ = total;
    ShowLocked(nowMs);
}

void TimeLeftDisplay::Tick(int64_t nowMs) {
    std::lock_guard<std::mutex> guard(lock_);
    ShowLocked(nowMs);
}

void TimeLeftDisplay::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    total_ = 0;
    display_.SetEta(std::string());
}

void TimeLeftDisplay::ShowLocked(int64_t nowMs) {
    if (total_ <= 0) return;
    estimate_.Sample(nowMs, done_);
    const int64_t left = total_ > done_ ? total_ - done_ : 0;
    display_.SetEta(FormatTimeLeft(left, estimate_.Seconds(nowMs, left)));
}
