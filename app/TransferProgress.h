// How the download thread's transfers report progress: through their slot of the run's tally, so the
// display speaks of all transfers together.
#pragma once
#include <cstdint>
#include "TransferTally.h"
#include "UpdateWorkflow.h"

void TallyProgress(const ProgressSlot& at, int64_t currentLen, int64_t totalLen);

// Changes to the figures the display reads, made where no report is being told.
template <typename F>
void WithTallyHeld(const ProgressSlot& at, F f) {
    if (at.tally)
        at.tally->Locked(f);
    else
        f();
}
