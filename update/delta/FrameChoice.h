// Which of a delta's missing groups come as their frames of the compressed copy: a group whose frame
// is shorter than the bytes it lacks is fetched compressed, whole (its blocks the old copy holds too:
// a frame only decompresses whole); the rest stay ranges of the file itself, block by block.
#pragma once
#include "BlockIndex.h"
#include "BlockMatch.h"
#include "FrameTable.h"

// Rewrites plan (from CollectMissing, frames fitting index) so runs of such groups are one range each
// with its frames in plan.packed, and plan.fetchBytes counts the frames' bytes in place of theirs.
void TakeFramesWherePay(const BlockIndex& index, const FrameTable& frames, DeltaPlan& plan);
