/*
 * Turns the wanted files into range requests. Files with no usable place, or whose bytes overlap
 * the file kept before them, go to loose. The rest are sorted by pack and offset and chained into
 * runs while each gap stays within joinGap. The longest run of two or more files is then cut
 * between files while there are fewer runs than transfers or it is over twice a transfer's share.
 * Finally the runs are ordered longest first and their gap bytes are counted.
 */
#include "PackPlan.h"

#include <algorithm>
#include <tuple>

namespace {

int64_t End(const PackedFile& f) { return f.offset + f.len; }

// Callers pass a non-empty list in offset order: front() and back() give the run's bounds, so the
// gaps between members count in its length.
PackRun RunOf(std::vector<PackedFile> members) {
    PackRun run;
    run.pack = members.front().pack;
    run.offset = members.front().offset;
    run.length = End(members.back()) - run.offset;
    run.members = std::move(members);
    return run;
}

// The files at the boundary nearest the run's middle go to either side; two runs of whole files.
std::pair<PackRun, PackRun> Halves(const PackRun& run) {
    // Example: a run at 1000 of length 600 has its middle at 1300. Members at 1250 and 1400 are 50
    // and 100 away, so with a first member at 1000 the cut falls before 1250.
    const int64_t middle = run.offset + run.length / 2;
    size_t cut = 1;
    int64_t best = INT64_MAX;
    // i starts at 1 so both halves keep at least one file; on a tie the earlier boundary wins.
    for (size_t i = 1; i < run.members.size(); ++i) {
        const int64_t distance = run.members[i].offset > middle ? run.members[i].offset - middle
                                                                : middle - run.members[i].offset;
        if (distance < best) best = distance, cut = i;
    }
    return {RunOf({run.members.begin(), run.members.begin() + static_cast<std::ptrdiff_t>(cut)}),
            RunOf({run.members.begin() + static_cast<std::ptrdiff_t>(cut), run.members.end()})};
}

}  // namespace

int64_t JoinGapFor(int64_t requestMs, int64_t bytesPerSecond) {
    if (requestMs <= 0 || bytesPerSecond <= 0) return kDefaultJoinGap;
    // Compared before multiplying, so the product cannot overflow. Example: at 20 ms the limit is
    // 209,715,200 bytes/s; 12,500,000 bytes/s stays below it and gives a gap of 250,000 bytes.
    if (bytesPerSecond > kMostJoinGap * 1000 / requestMs) return kMostJoinGap;
    return requestMs * bytesPerSecond / 1000;
}

PackPlan PlanPackRuns(std::vector<PackedFile> files, int64_t joinGap, int transfers) {
    PackPlan plan;
    std::vector<PackedFile> usable;
    for (PackedFile& f : files) {
        // Such a place cannot form a range, and in the last case offset + len would overflow.
        if (f.pack.empty() || f.offset < 0 || f.len <= 0 || f.offset > INT64_MAX - f.len)
            plan.loose.push_back(f.id);
        else
            usable.push_back(std::move(f));
    }
    std::sort(usable.begin(), usable.end(), [](const PackedFile& a, const PackedFile& b) {
        // The id breaks ties, so equal offsets come out in the same order for the same input.
        return std::tie(a.pack, a.offset, a.id) < std::tie(b.pack, b.offset, b.id);
    });
    std::vector<PackRun> runs;
    std::vector<PackedFile> current;
    for (PackedFile& f : usable) {
        if (!current.empty() && current.back().pack == f.pack) {
            // Two files claiming the same bytes: a manifest the splitter cannot follow for the second.
            if (f.offset < End(current.back())) {
                plan.loose.push_back(f.id);
                continue;
            }
            // Touching files (gap 0) join for any joinGap of 0 or more; the joined gap's bytes are
            // fetched only to be dropped.
            if (f.offset - End(current.back()) <= joinGap) {
                current.push_back(std::move(f));
                continue;
            }
        }
        if (!current.empty()) runs.push_back(RunOf(std::move(current)));
        current.assign(1, std::move(f));
    }
    if (!current.empty()) runs.push_back(RunOf(std::move(current)));

    // Cut the longest run in two while a transfer would have none, or while it holds more than two
    // transfers' shares of the whole: every cut costs a request.
    int64_t total = 0;
    for (const PackRun& r : runs) total += r.length;
    // With one transfer or none, share is the whole total, so the check below stops before any
    // cut. Example: 4 transfers over 800 bytes give a share of 200, and cuts go on until there are
    // 4 runs and none passes 400.
    const int64_t share = transfers > 1 ? total / transfers : total;
    for (;;) {
        auto longest = runs.end();
        for (auto it = runs.begin(); it != runs.end(); ++it)
            if (it->members.size() > 1 && (longest == runs.end() || it->length > longest->length)) longest = it;
        // Each cut splits a run into two non-empty ones, so the loop ends at the latest when no
        // run holds two files.
        if (longest == runs.end()) break;
        if (runs.size() >= static_cast<size_t>(transfers > 1 ? transfers : 1) && longest->length <= 2 * share) break;
        std::pair<PackRun, PackRun> halves = Halves(*longest);
        *longest = std::move(halves.first);
        runs.push_back(std::move(halves.second));
    }
    std::stable_sort(runs.begin(), runs.end(), [](const PackRun& a, const PackRun& b) {
        // Equal lengths fall back to pack and offset, so the order is fixed for a given input.
        return a.length != b.length ? a.length > b.length : std::tie(a.pack, a.offset) < std::tie(b.pack, b.offset);
    });
    for (const PackRun& r : runs) {
        int64_t files = 0;
        for (const PackedFile& f : r.members) files += f.len;
        // Example: files of 100 and 50 bytes at 0 and 300 make a run of 350 bytes, 200 of them
        // gap.
        plan.gapBytes += r.length - files;
    }
    plan.runs = std::move(runs);
    return plan;
}
