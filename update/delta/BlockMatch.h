// Which blocks of a new file an old copy already holds, at whatever offset they now sit.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BlockIndex.h"
#include "ByteFile.h"
#include "ByteRange.h"

struct DeltaPlan {
    // Per block of the new file: where the old copy holds it, or -1 when it must be fetched.
    std::vector<int64_t> oldOffset;
    // The blocks to fetch, neighbours merged into one range.
    std::vector<ByteRange> missing;
    uint64_t missingBytes = 0;
    // Per missing range: its groups' frames in the file's compressed copy (the range is then whole
    // groups), or an empty range where it comes from the file itself. Empty: all from the file itself.
    std::vector<ByteRange> packed;
    // What the missing ranges cost on the wire: missingBytes, less what their frames save.
    uint64_t fetchBytes = 0;
};

// Slides the rolling sum over the whole old file; false only when the old file cannot be read.
// A hostile index (weak sums that match everywhere, strong digests that never do) costs a bounded
// number of strong digests, after which the rest of the old copy is no longer searched.
bool FindOldBlocks(const BlockIndex& index, ByteFile& old, DeltaPlan& plan);

// Supplies the block entries of these groups (ReadGroupEntries); false when it cannot.
typedef std::function<bool(const std::vector<size_t>& groups)> GroupDetailSource;

// Block entries taken from the whole stored index at hand (the publisher's tool, tests), each checked
// against the head as if fetched; bytesRead (may be null) adds what was read. Both must outlive it.
GroupDetailSource StoredIndexDetail(BlockIndex& index, const std::string& stored, uint64_t* bytesRead);

// With a grouped index: whole groups first, then the blocks of groups worth it, whose entries detail
// supplies as they are needed (a fully read index needs none). A group never detailed that the old
// copy lacks is fetched whole. False when the old file cannot be read or detail fails.
bool FindOldBlocksByGroups(BlockIndex& index, ByteFile& old, const GroupDetailSource& detail, DeltaPlan& plan);

// The search itself: the blocks of index whose wanted flag is set (all when wanted is null) and not
// yet found are looked for in old (only inside regions, when given); where each is found goes into
// oldOffset.
bool SearchOldCopy(const BlockIndex& index, ByteFile& old, const std::vector<char>* wanted,
                   std::vector<int64_t>& oldOffset, const std::vector<ByteRange>* regions = nullptr);
// What searches did, for tests that bound the work of a search rather than time it.
struct BlockSearchWork {
    uint64_t strongDigests = 0;  // of old-copy positions whose weak sum matched
    uint64_t blocksWalked = 0;   // block numbers visited on matches
};
// When set, every search adds its work here. Set it while no search runs.
extern BlockSearchWork* g_blockSearchWork;

// Fills plan.missing and missingBytes from plan.oldOffset.
void CollectMissing(const BlockIndex& index, DeltaPlan& plan);
