// Writes per-version patches for tests: from an old and a new file and the records that say which
// old bytes each stretch of the new one builds on, so a test states its case as the publisher would
// find it, and can then spoil any part of the result.
#pragma once
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PatchFormat.h"

struct PatchRecord {
    int64_t add;
    int64_t copy;
    int64_t seek;
};

struct PatchStreams {
    std::string control, diff, extra;  // decompressed
};

inline void PutLe64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The streams that make newFile from oldFile by these records.
inline PatchStreams StreamsFor(const std::string& oldFile, const std::string& newFile,
                               const std::vector<PatchRecord>& records) {
    PatchStreams s;
    int64_t newPos = 0, oldPos = 0;
    for (const PatchRecord& r : records) {
        PutLe64(s.control, static_cast<uint64_t>(r.add));
        PutLe64(s.control, static_cast<uint64_t>(r.copy));
        PutLe64(s.control, static_cast<uint64_t>(r.seek));
        for (int64_t i = 0; i < r.add; ++i, ++newPos, ++oldPos) {
            const bool inOld = oldPos >= 0 && oldPos < static_cast<int64_t>(oldFile.size());
            const uint8_t o = inOld ? static_cast<uint8_t>(oldFile[static_cast<size_t>(oldPos)]) : 0;
            s.diff.push_back(static_cast<char>(static_cast<uint8_t>(newFile[static_cast<size_t>(newPos)]) - o));
        }
        s.extra.append(newFile, static_cast<size_t>(newPos), static_cast<size_t>(r.copy));
        newPos += r.copy;
        oldPos += r.seek;
    }
    return s;
}

// One zstd frame; windowLog above 0 forces that window into the frame header (the data is handed over
// as a stream of unknown length, or zstd would shrink the window to the data).
inline std::string Zstd(const std::string& data, int windowLog = 0) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
    if (windowLog) ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog);
    std::string out(ZSTD_compressBound(data.size()) + 64, '\0');
    ZSTD_outBuffer o = {&out[0], out.size(), 0};
    ZSTD_inBuffer in = {data.data(), data.size(), 0};
    size_t left = ZSTD_compressStream2(cctx, &o, &in, windowLog ? ZSTD_e_continue : ZSTD_e_end);
    if (windowLog && !ZSTD_isError(left)) left = 1;
    while (!ZSTD_isError(left) && left != 0) left = ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
    ZSTD_freeCCtx(cctx);
    out.resize(ZSTD_isError(left) ? 0 : o.pos);
    return out;
}

// Header and the three compressed streams as given.
inline std::string PatchFile(uint64_t newLen, const std::string& control, const std::string& diff,
                             const std::string& extra) {
    std::string out(kPatchMagic, sizeof kPatchMagic);
    PutLe64(out, newLen);
    PutLe64(out, control.size());
    PutLe64(out, diff.size());
    PutLe64(out, extra.size());
    return out + control + diff + extra;
}

inline std::string MakePatch(const std::string& oldFile, const std::string& newFile,
                             const std::vector<PatchRecord>& records) {
    const PatchStreams s = StreamsFor(oldFile, newFile, records);
    return PatchFile(newFile.size(), Zstd(s.control), Zstd(s.diff), Zstd(s.extra));
}

// The second kind: newFile as one zstd frame made with oldFile as its prefix, with a checksum as zstd's
// own tool writes it, and a long window, to reach back across a few MiB of old copy; sayLen false
// leaves the content size out of the header.
inline std::string PrefixPatch(const std::string& oldFile, const std::string& newFile, bool sayLen = true) {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, sayLen ? 1 : 0);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 24);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_refPrefix(cctx, oldFile.data(), oldFile.size());
    std::string out(ZSTD_compressBound(newFile.size()) + 64, '\0');
    const size_t n = ZSTD_compress2(cctx, &out[0], out.size(), newFile.data(), newFile.size());
    ZSTD_freeCCtx(cctx);
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}
