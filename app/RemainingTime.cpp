#include "RemainingTime.h"

#include <cmath>
#include <cstdio>

#include "UpdateText.h"

namespace {

// A rate is measured over at least this long, so single reports' bursts do not count.
const int64_t kWindowMs = 500;
// How fast the smoothed rate follows a changed line: about two thirds of the way in this time.
const double kSmoothingMs = 4000;
// No byte for this long: the line stalled and the old rate says nothing of the time left.
const int64_t kStallMs = 3000;
// The estimate counts down by the clock while the rate agrees with it within a band; it follows the
// rate at once when that says clearly less or far more, and when it has said somewhat more for a
// while (a line that really got slower).
const double kBand = 0.05;
const double kBandSeconds = 1;
const double kLeapFactor = 1.2;
const double kLeapSeconds = 5;
const int64_t kRiseAfterMs = 5000;
const int64_t kMaxHours = 99;

}  // namespace

void RemainingTime::Sample(int64_t nowMs, int64_t doneBytes) {
    if (!started_ || doneBytes < windowBytes_) {
        started_ = true;
        windowMs_ = progressMs_ = nowMs;
        windowBytes_ = progressBytes_ = doneBytes;
        return;
    }
    if (doneBytes > progressBytes_) {
        // Bytes after a stall: measure afresh from here, the rate before the stall is stale.
        if (nowMs - progressMs_ >= kStallMs) {
            rate_ = -1;
            windowMs_ = nowMs;
            windowBytes_ = doneBytes;
        }
        progressMs_ = nowMs;
        progressBytes_ = doneBytes;
    }
    if (nowMs - progressMs_ >= kStallMs) {
        rate_ = -1;
        windowMs_ = nowMs;
        windowBytes_ = doneBytes;
        return;
    }
    const int64_t elapsed = nowMs - windowMs_;
    if (elapsed < kWindowMs) return;
    const double measured = static_cast<double>(doneBytes - windowBytes_) / static_cast<double>(elapsed);
    rate_ = rate_ < 0 ? measured : rate_ + (1 - std::exp(-elapsed / kSmoothingMs)) * (measured - rate_);
    windowMs_ = nowMs;
    windowBytes_ = doneBytes;
}

int64_t RemainingTime::Seconds(int64_t nowMs, int64_t remainingBytes) {
    if (!(rate_ > 0) || remainingBytes < 0) {
        shown_ = -1;
        return -1;
    }
    const double estimate = static_cast<double>(remainingBytes) / rate_ / 1000.0;
    const double countdown = shown_ < 0 ? -1 : shown_ - static_cast<double>(nowMs - shownMs_) / 1000.0;
    const bool above = countdown >= 0 && estimate > countdown * (1 + kBand) + kBandSeconds;
    if (!above)
        aboveSinceMs_ = -1;
    else if (aboveSinceMs_ < 0)
        aboveSinceMs_ = nowMs;
    const bool follow = countdown < 0 || estimate < countdown * (1 - kBand) - kBandSeconds ||
                        estimate > countdown * kLeapFactor + kLeapSeconds ||
                        (above && nowMs - aboveSinceMs_ >= kRiseAfterMs);
    if (follow) {
        shown_ = estimate;
        shownMs_ = nowMs;
        aboveSinceMs_ = -1;
        return static_cast<int64_t>(std::ceil(std::fmin(estimate, 1e12)));
    }
    return static_cast<int64_t>(std::ceil(countdown));
}

std::string FormatTimeLeft(int64_t remainingBytes, int64_t seconds) {
    std::string text = "剩余 " + FormatByteSize(remainingBytes < 0 ? 0 : remainingBytes);
    if (seconds < 0) return text;
    char time[64];
    const int64_t minutes = seconds / 60 + (seconds % 60 != 0);
    if (seconds < 60)
        snprintf(time, sizeof time, "，不到 1 分钟");
    else if (seconds > kMaxHours * 3600)
        snprintf(time, sizeof time, "，超过 %d 小时", static_cast<int>(kMaxHours));
    else if (minutes < 60)
        snprintf(time, sizeof time, "，约 %d 分钟", static_cast<int>(minutes));
    else if (minutes % 60 == 0)
        snprintf(time, sizeof time, "，约 %d 小时", static_cast<int>(minutes / 60));
    else
        snprintf(time, sizeof time, "，约 %d 小时 %d 分钟", static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
    return text + time;
}
