// Files with block indexes as the mirror serves them, and what the server sent of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <rapidjson/document.h>
#include "BlockIndex.h"
#include "FrameTable.h"
#include "zstd_frames.h"
#include "app_test_util.h"

namespace apptest {

inline std::string RandomBytes(size_t size, unsigned seed) {
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline std::string IndexBytes(const std::string& file, uint32_t blockSize, uint32_t groupBlocks = 0) {
    BlockIndexBuilder builder(blockSize, groupBlocks);
    builder.Add(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    return SerializeBlockIndex(builder.Finish());
}

// The compressed copy as the publisher writes it beside an index of groups of groupBytes: a frame per
// group, led by the table of their lengths (tableLengths, when given, in place of the true ones).
inline std::string FramedCopy(const std::string& file, uint32_t groupBytes,
                              std::vector<uint32_t> tableLengths = std::vector<uint32_t>()) {
    std::string frames;
    std::vector<uint32_t> lengths;
    for (size_t at = 0; at < file.size(); at += groupBytes) {
        const std::string frame = testenv::ZstdFrames(file.substr(at, groupBytes), groupBytes);
        frames += frame;
        lengths.push_back(static_cast<uint32_t>(frame.size()));
    }
    return SerializeFrameTable(groupBytes, file.size(), tableLengths.empty() ? lengths : tableLengths) + frames;
}

inline std::string DeltaEntry(const std::string& name, int64_t len, const std::string& md5, const std::string& index,
                              int64_t indexLen, const std::string& indexMd5, const std::string& moreMembers = "") {
    return "\"" + name + "\":{\"len\":" + std::to_string(len) + ",\"md5\":\"" + md5 + "\",\"blockIndex\":\"" + index +
           "\",\"blockIndexLen\":" + std::to_string(indexLen) + ",\"blockIndexMd5\":\"" + indexMd5 + "\"" +
           moreMembers + "}";
}

// Requests the server finished for one path: with a Range header, without, and the body bytes sent.
struct FileRequests {
    int ranged = 0;
    int whole = 0;
    int64_t bytes = 0;
    std::vector<std::string> ranges;  // the Range headers asked, in the order the answers finished
};

inline FileRequests RequestsFor(const std::string& path) {
    FileRequests out;
    rapidjson::Document log;
    const std::string text = apptest::ServerGet("/__log?format=json");
    if (log.Parse(text.c_str()).HasParseError() || !log.IsArray()) return out;
    for (const auto& r : log.GetArray()) {
        const std::string p = r["path"].GetString();
        if (p.compare(0, path.size(), path) != 0 || (p.size() > path.size() && p[path.size()] != '?')) continue;
        const std::string range = r["range"].GetString();
        (range.empty() ? out.whole : out.ranged) += 1;
        if (!range.empty()) out.ranges.push_back(range);
        out.bytes += r["bytes"].GetInt64();
    }
    return out;
}

}  // namespace apptest
