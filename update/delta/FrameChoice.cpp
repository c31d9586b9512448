/*
 * Decides for each group of the index whether its missing blocks come as the group's compressed
 * frame, then rebuilds plan.missing and plan.packed as runs of blocks that come the same way, with
 * plan.fetchBytes counting the bytes actually fetched.
 */
#include "FrameChoice.h"

#include <vector>

void TakeFramesWherePay(const BlockIndex& index, const FrameTable& frames, DeltaPlan& plan) {
    const uint32_t per = index.groupBlocks;
    // A table that does not match the index group for group, or a plan not sized per block, leaves
    // the plan untouched.
    if (frames.Empty() || per == 0 || frames.offset.size() != index.groups.size() + 1 ||
        plan.oldOffset.size() != index.blocks.size())
        return;
    std::vector<char> byFrame(index.groups.size(), 0);
    for (size_t g = 0; g < index.groups.size(); ++g) {
        uint64_t lacking = 0;
        for (size_t i = index.GroupFirstBlock(g); i < index.GroupEndBlock(g); ++i)
            if (plan.oldOffset[i] < 0) lacking += index.BlockLength(i);
        // For example, two missing 64 KiB blocks lack 131072 bytes: a 100000-byte frame is taken,
        // while a 140000-byte one is not.
        if (lacking == 0 || frames.FrameLength(g) >= lacking) continue;
        byFrame[g] = 1;
        // The frame decompresses whole, so the blocks the old copy holds are fetched again with
        // it.
        for (size_t i = index.GroupFirstBlock(g); i < index.GroupEndBlock(g); ++i) plan.oldOffset[i] = -1;
    }
    // The missing blocks again, a range cut wherever the way they come changes.
    plan.missing.clear();
    plan.packed.clear();
    plan.missingBytes = plan.fetchBytes = 0;
    for (size_t i = 0; i < index.blocks.size();) {
        if (plan.oldOffset[i] >= 0) {
            ++i;
            continue;
        }
        const char kind = byFrame[i / per];
        size_t end = i;
        uint64_t length = 0;
        for (; end < index.blocks.size() && plan.oldOffset[end] < 0 && byFrame[end / per] == kind; ++end)
            length += index.BlockLength(end);
        plan.missing.push_back({index.BlockOffset(i), length});
        plan.packed.push_back(kind ? frames.Span(i / per, (end - 1) / per + 1) : ByteRange{0, 0});
        plan.missingBytes += length;
        plan.fetchBytes += kind ? plan.packed.back().length : length;
        i = end;
    }
}
