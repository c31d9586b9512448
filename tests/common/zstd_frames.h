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

// One frame that tells its reader to keep a window of 1 << windowLog bytes, its size left open.
inline std::string WideWindowFrame(const std::string& bytes, int windowLog) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
    std::string out(ZSTD_compressBound(bytes.size()) + 1024, '\0');
    ZSTD_outBuffer o = {&out[0], out.size(), 0};
    ZSTD_inBuffer in = {bytes.data(), bytes.size(), 0};
    ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_continue);  // the size is never pledged
    ZSTD_inBuffer none = {nullptr, 0, 0};
    while (ZSTD_compressStream2(cctx, &o, &none, ZSTD_e_end) > 0) {
    }
    ZSTD_freeCCtx(cctx);
    out.resize(o.pos);
    return out;
}

}  // namespace testenv
