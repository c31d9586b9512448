#include "JoinGap.h"

#include <cstdio>
#include "PackPlan.h"

int64_t JoinGapFrom(const LineSample& sample, std::string& why) {
    char text[200];
    // A day's worth of milliseconds: longer figures are no measurement of a request.
    const int64_t kLongest = 24LL * 3600 * 1000;
    if (sample.requestMs <= 0 || sample.requestMs > kLongest || sample.ms > kLongest ||
        sample.bytes < kLeastSampleBytes || sample.ms <= sample.requestMs) {
        snprintf(text, sizeof text, "the line not measured (a request %lld ms, %lld bytes in %lld ms)",
                 static_cast<long long>(sample.requestMs), static_cast<long long>(sample.bytes),
                 static_cast<long long>(sample.ms));
        why = text;
        return kDefaultJoinGap;
    }
    const int64_t transferMs = sample.ms - sample.requestMs;
    // bytes * 1000 stays far from the limit for any file the version check takes.
    const int64_t bytesPerSecond = sample.bytes > INT64_MAX / 1000 ? INT64_MAX / transferMs
                                                                   : sample.bytes * 1000 / transferMs;
    const int64_t gap = JoinGapFor(sample.requestMs, bytesPerSecond);
    snprintf(text, sizeof text, "a request %lld ms, %lld bytes/s", static_cast<long long>(sample.requestMs),
             static_cast<long long>(bytesPerSecond));
    why = text;
    return gap;
}
