// A changed file fetched as the parts its old local copy lacks: the block index from the mirror
// (checked against the manifest), the search of the old copy, then the assembly into the staging
// file. Every failure here means the caller fetches the whole file instead.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlockIndex.h"
#include "BlockMatch.h"
#include "DigestSink.h"
#include "FrameTable.h"

struct PreparedDelta {
    BlockIndex index;
    DeltaPlan plan;
    uint64_t indexBytes = 0;  // what was fetched of the index (and of the compressed copy's frame table)
    // Where the compressed copy's frames lie, when its table was fetched; plan.packed then names the
    // ranges that come as frames. copyName: the copy's name on the mirror (the caller's to set).
    FrameTable frames;
    std::string copyName;
    // Why the frames are not used (no table, or a table that does not fit), for the log; empty when they are.
    std::string framesNote;
    // What this way of updating the file costs: the index and the missing ranges as they come.
    uint64_t FetchBytes() const { return indexBytes + plan.fetchBytes; }
};

struct DeltaSource {
    std::string indexUrl;  // complete address of the index
    int64_t indexLen = 0;
    std::string indexMd5;
    // A grouped index's head, when the manifest names it: then only the head and the block entries of
    // changed groups are fetched (with range requests), not the whole index.
    int64_t headLen = 0;
    std::string headMd5;
    int64_t fileLen = 0;  // the new file's size, as the manifest gives it
    // The file's compressed copy, when the manifest names one led by a frame table of copyTableLen
    // bytes (0: none): groups the old copy lacks may then come as their frames.
    std::string copyUrl;
    int64_t copyLen = 0;
    int64_t copyTableLen = 0;
};

// Fetches the index (its head and what it needs of the rest, else the whole index into scratchPath,
// removed afterwards), checks sizes, digests and content and that it describes a file of fileLen
// bytes, then finds the blocks oldPath holds, and (with a copy's frame table that fits the index) takes
// frames where they are shorter than the bytes a group lacks. Null on any failure; a table that cannot
// be used only leaves every range to the file itself.
std::unique_ptr<PreparedDelta> PrepareDelta(const DeltaSource& source, const std::string& oldPath,
                                            const std::string& scratchPath, std::string& error);

// Writes the new file into stagingPath from oldPath's blocks and ranges of fileUrl, feeding digests
// every byte in order for the caller's usual check. progress gets (fetched, to fetch). copyUrl: the
// compressed copy's complete address, for a plan with ranges of frames.
bool AssembleFromMirror(const PreparedDelta& delta, const std::string& fileUrl, const std::string& oldPath,
                        const std::string& stagingPath, const std::function<void(uint64_t, uint64_t)>& progress,
                        const std::vector<DigestSink*>& digests, std::string& error,
                        const std::string& copyUrl = std::string());
