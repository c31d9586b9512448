// The patch benchmark's updater side (tools/bench/patch-bench.sh): applies one patch as the updater
// does and prints the time and the process's peak memory.
//   patch_bench.exe OLD PATCH NEW_LEN OUT
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "PatchApply.h"
#include "bench_clock.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: patch_bench OLD PATCH NEW_LEN OUT\n");
        return 2;
    }
    const double start = Now();
    std::string error;
    const bool ok = ApplyPatchFiles(argv[1], argv[2], _atoi64(argv[3]), argv[4], {}, error);
    const double seconds = Now() - start;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    if (!ok) {
        fprintf(stderr, "patch refused: %s\n", error.c_str());
        return 1;
    }
    printf("apply_seconds %.3f peak_working_set %llu peak_private %llu\n", seconds,
           static_cast<unsigned long long>(counters.PeakWorkingSetSize),
           static_cast<unsigned long long>(counters.PeakPagefileUsage));
    return 0;
}
