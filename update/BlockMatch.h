// Which blocks of a new file an old copy already holds, at whatever offset they now sit.
#pragma once
#include <cstdint>
#include <vector>

#include "BlockIndex.h"
#include "ByteFile.h"

struct ByteRange {
    uint64_t offset;
    uint64_t length;
};

struct DeltaPlan {
    // Per block of the new file: where the old copy holds it, or -1 when it must be fetched.
    std::vector<int64_t> oldOffset;
    // The blocks to fetch, neighbours merged into one range.
    std::vector<ByteRange> missing;
    uint64_t missingBytes = 0;
};

// Slides the rolling sum over the whole old file; false only when the old file cannot be read.
// A hostile index (weak sums that match everywhere, strong digests that never do) costs a bounded
// number of strong digests, after which the rest of the old copy is no longer searched.
bool FindOldBlocks(const BlockIndex& index, ByteFile& old, DeltaPlan& plan);
