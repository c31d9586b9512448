// The one clock that times transfers: their speed floor, and the progress tally's report spacing.
#pragma once
#include <chrono>
#include <cstdint>

// Milliseconds on a steady clock: a changed wall clock must neither fail a transfer nor stall reports.
inline int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
