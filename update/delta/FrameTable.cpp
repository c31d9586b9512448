#include "FrameTable.h"

#include <cstring>

#include "Failure.h"
#include "LittleEndian.h"

namespace {

// zstd's skippable frames: a magic of 0x184D2A50 to 0x184D2A5F, then the content's length. This
// table takes the first of the sixteen.
const uint32_t kSkippableMagic = 0x184D2A50;
const char kMagic[4] = {'K', 'V', 'Z', 'F'};
const uint16_t kVersion = 1;
const size_t kSkippableHeader = 8;
const size_t kTableHeader = 4 + 2 + 4 + 8 + 4;  // magic, version, frame bytes, file size, frame count
// A frame holds its group in the worst case as stored blocks: at most this many bytes more than the
// group (zstd's own bound is well under it), so a table cannot stretch one frame over the copy.
const uint64_t kMostFrameOverhead = 4096;

}  // namespace

uint64_t FrameTableSize(size_t frames) { return kSkippableHeader + kTableHeader + 4 * static_cast<uint64_t>(frames); }

std::string SerializeFrameTable(uint32_t frameBytes, uint64_t fileSize, const std::vector<uint32_t>& frameLengths) {
    std::string content(kMagic, sizeof kMagic);
    PutLE(content, kVersion, 2);
    PutLE(content, frameBytes, 4);
    PutLE(content, fileSize, 8);
    PutLE(content, frameLengths.size(), 4);
    for (uint32_t length : frameLengths) PutLE(content, length, 4);
    std::string out;
    PutLE(out, kSkippableMagic, 4);
    PutLE(out, content.size(), 4);
    return out + content;
}

bool ParseFrameTable(const std::string& data, const BlockIndex& index, uint64_t copyLen, FrameTable& table,
                     std::string& error) {
    table = FrameTable();
    const size_t groups = index.groups.size();
    if (index.groupBlocks == 0 || groups == 0) return Fail(error, "index has no groups");
    if (data.size() < kSkippableHeader + kTableHeader || data.size() > copyLen)
        return Fail(error, "frame table size out of bounds");
    if (GetLE(data, 0, 4) != kSkippableMagic || GetLE(data, 4, 4) != data.size() - kSkippableHeader ||
        memcmp(data.data() + kSkippableHeader, kMagic, sizeof kMagic) != 0)
        return Fail(error, "not a frame table");
    const size_t at = kSkippableHeader;
    if (GetLE(data, at + 4, 2) != kVersion) return Fail(error, "unknown frame table version");
    const uint64_t groupBytes = static_cast<uint64_t>(index.blockSize) * index.groupBlocks;
    if (GetLE(data, at + 6, 4) != groupBytes || GetLE(data, at + 10, 8) != index.fileSize)
        return Fail(error, "frames not cut as the index's groups");
    // Compared by division, so a huge count cannot wrap the expected length round.
    const uint64_t count = GetLE(data, at + 18, 4);
    const size_t lengths = data.size() - kSkippableHeader - kTableHeader;
    if (count != groups || lengths % 4 != 0 || lengths / 4 != count) return Fail(error, "not a frame per group");
    std::vector<uint64_t> offset(groups + 1);
    offset[0] = data.size();
    for (size_t g = 0; g < groups; ++g) {
        const uint64_t length = GetLE(data, kSkippableHeader + kTableHeader + 4 * g, 4);
        if (length == 0 || length > index.GroupLength(g) + kMostFrameOverhead)
            return Fail(error, "frame length out of bounds");
        offset[g + 1] = offset[g] + length;  // at most 4 GiB of groups plus the table: no wrap in 64 bits
    }
    if (offset[groups] != copyLen) return Fail(error, "frames do not fill the copy");
    table.offset.swap(offset);
    return true;
}
