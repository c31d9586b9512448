// Compressed copies as the publisher writes them, for serving in tests: independent zstd frames.
#pragma once
#include <zstd.h>

#include <algorithm>
#include <string>

namespace testenv {

// Frames of frameSize bytes of the file each; empty when compression fails.
inline std::string ZstdFrames(const std::string& bytes, size_t frameSize, int level = 3) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += frameSize) {
        const size_t n = std::min(frameSize, bytes.size() - at);
        std::string frame(ZSTD_compressBound(n), '\0');
        const size_t made = ZSTD_compress(&frame[0], frame.size(), bytes.data() + at, n, level);
        if (ZSTD_isError(made)) return std::string();
        out.append(frame, 0, made);
    }
    return out;
}

}  // namespace testenv
