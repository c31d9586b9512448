// Tells when a line has stayed below a floor speed for a whole window: a trickle that would take
// days is a failure like a broken connection, while a short dip on a good line is not.
#pragma once
#include <cstdint>
#include <deque>
#include <utility>

#include "SteadyClock.h"

class SpeedFloor {
public:
    // floorBytesPerSecond <= 0 or windowMs <= 0: never too slow.
    SpeedFloor(int64_t floorBytesPerSecond, int64_t windowMs)
        : floor_(floorBytesPerSecond), window_(windowMs) {}

    // Called with a steady clock in milliseconds and the bytes received so far (never falling).
    // True when fewer than floor bytes a second arrived over the last full window.
    bool TooSlow(int64_t nowMs, int64_t bytes) {
        if (floor_ <= 0 || window_ <= 0) return false;
        if (samples_.empty() || nowMs - samples_.back().first >= kSampleSpacingMs) samples_.emplace_back(nowMs, bytes);
        // Keep the newest sample that is at least a window old as the reference.
        while (samples_.size() >= 2 && nowMs - samples_[1].first >= window_) samples_.pop_front();
        const int64_t span = nowMs - samples_.front().first;
        if (span < window_) return false;
        const int64_t got = bytes - samples_.front().second;
        // got / span < floor / 1000, without a division that would round a slow line up to the floor.
        return static_cast<long double>(got) * 1000 < static_cast<long double>(floor_) * span;
    }

private:
    static const int64_t kSampleSpacingMs = 250;
    int64_t floor_;
    int64_t window_;
    std::deque<std::pair<int64_t, int64_t>> samples_;
};
