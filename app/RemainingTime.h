// How long the transfers still take, for a skin that shows it: an estimate from a smoothed rate that
// counts down steadily instead of following every burst and lull of the line.
#pragma once
#include <cstdint>
#include <string>

class RemainingTime {
public:
    // doneBytes at nowMs on a steady clock; the bytes never go back (the transfers' tally sees to it).
    void Sample(int64_t nowMs, int64_t doneBytes);
    // The seconds still needed for remainingBytes at nowMs; -1 while not known: before a rate was
    // measured, and while no byte arrives (a stalled line).
    int64_t Seconds(int64_t nowMs, int64_t remainingBytes);

private:
    bool started_ = false;
    int64_t windowMs_ = 0, windowBytes_ = 0;      // start of the current rate window
    int64_t progressMs_ = 0, progressBytes_ = 0;  // when the bytes last grew
    double rate_ = -1;                            // bytes per millisecond; < 0: not known
    double shown_ = -1;                           // the estimate last given, in seconds
    int64_t shownMs_ = 0;
    int64_t aboveSinceMs_ = -1;                   // since when the rate says more than the countdown
};

// What the label shows: the bytes left and, when known, a rounded time in the skin's language
// ("剩余 12.5 MB，约 3 分钟", "剩余 1.0 MB，不到 1 分钟"); seconds < 0: the bytes alone.
std::string FormatTimeLeft(int64_t remainingBytes, int64_t seconds);
