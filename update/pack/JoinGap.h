// The gap between two packed files worth fetching rather than asking for the second on its own, from
// what the version check saw of the line before any pack was planned.
#pragma once
#include <cstdint>
#include <string>

// Two answers of the version check: a small one, whose time is about what one request costs, and a
// larger one, whose bytes beyond that time tell the throughput. A figure of 0: not seen.
struct LineSample {
    int64_t requestMs = 0;
    int64_t bytes = 0;
    int64_t ms = 0;
};

// Fewer bytes than this say little of the throughput: their time is mostly the request's own.
constexpr int64_t kLeastSampleBytes = 64 * 1024;

// The join gap the sample makes worth it (kDefaultJoinGap where it tells too little), and in why the
// figures it was chosen from, for the log.
int64_t JoinGapFrom(const LineSample& sample, std::string& why);
