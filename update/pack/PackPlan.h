// Which ranges of which packs to ask for: the changed files that lie in packs, grouped by pack, joined
// where the bytes between two of them cost less than a request of their own, and cut where a long
// run would leave the other transfers idle. Pure: the tests read the plan as a table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where one wanted file lies; id is the caller's name for it.
struct PackedFile {
    size_t id = 0;
    std::string pack;
    int64_t offset = 0;
    int64_t len = 0;
};

// One range request: [offset, offset + length) of pack, holding members in offset order.
struct PackRun {
    std::string pack;
    int64_t offset = 0;
    int64_t length = 0;
    std::vector<PackedFile> members;
};

struct PackPlan {
    std::vector<PackRun> runs;  // the longest first, so they start first
    std::vector<size_t> loose;  // ids of files whose place cannot be used: they are fetched on their own
    int64_t gapBytes = 0;       // fetched only to be dropped
};

// Fewer bytes than a request costs, when nothing was measured: at 20 ms a request and 100 Mbit/s.
constexpr int64_t kDefaultJoinGap = 256 * 1024;
constexpr int64_t kMostJoinGap = 4 * 1024 * 1024;

// The gap worth fetching rather than asking again: what the line carries in the time a request takes.
// Unmeasured (either figure 0 or less): kDefaultJoinGap.
int64_t JoinGapFor(int64_t requestMs, int64_t bytesPerSecond);

// transfers: how many run at once; runs longer than their share are cut between two files.
PackPlan PlanPackRuns(std::vector<PackedFile> files, int64_t joinGap, int transfers);
