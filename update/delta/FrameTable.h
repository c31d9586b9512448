// Where each group's frame sits in the file's compressed copy, so a run of groups the old copy lacks
// can be fetched compressed as one range. The publisher writes the copy as one independent zstd frame
// per group of the block index, led by a skippable frame holding this table: a decoder of the whole
// copy passes over it, and the block index itself stays as old updaters read it. Everything in the
// table is untrusted: it only says where to look, and every group fetched by it is still checked
// against the index's digest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "BlockIndex.h"
#include "ByteRange.h"

struct FrameTable {
    // Per group g: its frame is [offset[g], offset[g + 1]) of the copy. Empty: no table.
    std::vector<uint64_t> offset;

    bool Empty() const { return offset.empty(); }
    uint64_t FrameLength(size_t g) const { return offset[g + 1] - offset[g]; }
    // The frames of groups [first, last) as one range of the copy.
    ByteRange Span(size_t first, size_t last) const { return {offset[first], offset[last] - offset[first]}; }
};

// The stored length of the table of a copy cut into this many frames: known before it is fetched, so a
// manifest cannot make the updater read more.
uint64_t FrameTableSize(size_t frames);

// The table as the copy's leading skippable frame: the frames' lengths, for a file of fileSize bytes
// cut into frames of frameBytes each (the last one the rest).
std::string SerializeFrameTable(uint32_t frameBytes, uint64_t fileSize, const std::vector<uint32_t>& frameLengths);

// Reads the leading skippable frame (exactly tableLen bytes of a copy of copyLen) and checks that it
// fits this index (a frame per group, each as long as its group) and the copy (the frames fill it
// exactly, none longer than its group could ever compress to). error names the first fault.
bool ParseFrameTable(const std::string& data, const BlockIndex& index, uint64_t copyLen, FrameTable& table,
                     std::string& error);
