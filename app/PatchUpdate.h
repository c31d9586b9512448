// A changed file made from its old copy and a per-version patch from the mirror.
#pragma once
#include <cstdint>
#include "ModuleManifest.h"
#include "UpdateTypes.h"

struct PatchPlan {
    PatchOffer offer;
    Asset asset;  // the file's entry, for a delta prepared only when the patch fails
};

// What the plan counted for a task on the progress bar: its patch, the parts its delta lacks, or all.
int64_t PlannedBytes(const DownloadTask& task);
// For the log, once a patch or a delta failed: the way the file comes whole next, its compressed copy
// where the plan chose it, else the file itself.
const char* WholeWay(const DownloadTask& task);
