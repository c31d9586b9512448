/*
 * Applies a zstd frame made with the old copy as its prefix. Sizes and the frame header are
 * checked first, then the whole old copy is read into memory and referenced by the decompressor.
 * The patch is streamed through a 64 KiB input buffer into a 1 MiB output buffer, and each output
 * chunk goes to the digests and is then written at the running offset. The loop stops when zstd
 * reports the frame complete; the patch must then be fully consumed and exactly newLen bytes
 * written.
 */
#include "PrefixPatchApply.h"

#define ZSTD_STATIC_LINKING_ONLY  // the frame header is read before anything is allocated
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

const size_t kInputSize = 64 << 10;
const size_t kOutputSize = 1 << 20;

bool Fail(std::string& error, const std::string& reason) {
    error = reason;
    return false;
}

struct DCtxFree {
    void operator()(ZSTD_DCtx* dctx) const { ZSTD_freeDCtx(dctx); }
};

// The frame's header, judged before the old copy is read: a patch that cannot be applied costs no memory.
bool CheckHeader(ByteFile& patch, int64_t newLen, std::string& error) {
    uint8_t head[ZSTD_FRAMEHEADERSIZE_MAX];
    const int64_t size = patch.Size();
    // Reads at most the largest possible frame header; a shorter patch is read whole and left for
    // ZSTD_getFrameHeader to judge.
    const size_t n = static_cast<size_t>(std::min<int64_t>(size, sizeof head));
    if (size < 0 || !patch.ReadAt(0, head, n)) return Fail(error, "patch file cannot be read");
    ZSTD_frameHeader header;
    const size_t result = ZSTD_getFrameHeader(&header, head, n);
    if (ZSTD_isError(result)) return Fail(error, "not a zstd patch");
    // A positive result is the number of header bytes still missing.
    if (result != 0) return Fail(error, "zstd patch shorter than its header");
    // A skippable frame holds no content to decode.
    if (header.frameType != ZSTD_frame) return Fail(error, "not a zstd patch");
    if (header.windowSize > (uint64_t(1) << kPrefixPatchWindowLogMax))
        return Fail(error, "zstd patch asks for a window over the limit");
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) return Fail(error, "zstd patch does not say its size");
    if (header.frameContentSize != static_cast<uint64_t>(newLen)) return Fail(error, "patch makes a file of another size");
    return true;
}

}  // namespace

bool ApplyPrefixPatch(ByteFile& old, ByteFile& patch, int64_t newLen, ByteFile& out,
                      const std::vector<DigestSink*>& digests, std::string& error, const PrefixPatchLimits& limits) {
    if (newLen < 0 || newLen > limits.newMax) return Fail(error, "file too large for a zstd patch");
    const int64_t oldSize = old.Size();
    if (oldSize < 0 || oldSize > limits.oldMax) return Fail(error, "old copy too large for a zstd patch");
    if (!CheckHeader(patch, newLen, error)) return false;

    // nothrow new turns an allocation failure into a null pointer instead of an exception.
    std::unique_ptr<uint8_t[]> prefix(new (std::nothrow) uint8_t[static_cast<size_t>(oldSize) + 1]);
    if (!prefix) return Fail(error, "no memory for the old copy");
    if (!old.ReadAt(0, prefix.get(), static_cast<size_t>(oldSize))) return Fail(error, "old copy cannot be read");
    // Declared after prefix, the decompressor is destroyed first; zstd references the prefix
    // without copying it, so the prefix must outlive decompression.
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) return Fail(error, "no memory for a decompressor");
    // The decompressor enforces the same 2^27-byte window bound that CheckHeader read from the
    // header.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kPrefixPatchWindowLogMax)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(dctx.get(), prefix.get(), static_cast<size_t>(oldSize))))
        return Fail(error, "decompressor refused its settings");

    std::vector<uint8_t> in(kInputSize), buffer(kOutputSize);
    const uint64_t patchEnd = static_cast<uint64_t>(patch.Size());
    uint64_t next = 0;
    uint64_t written = 0;
    ZSTD_inBuffer input = {in.data(), 0, 0};
    for (;;) {
        if (input.pos == input.size) {
            // The input is drained, but the frame is not complete.
            if (next == patchEnd) return Fail(error, "zstd patch is cut short");
            const size_t n = static_cast<size_t>(std::min<uint64_t>(in.size(), patchEnd - next));
            if (!patch.ReadAt(next, in.data(), n)) return Fail(error, "patch file cannot be read");
            next += n;
            input = {in.data(), n, 0};
        }
        ZSTD_outBuffer output = {buffer.data(), buffer.size(), 0};
        const size_t left = ZSTD_decompressStream(dctx.get(), &output, &input);
        if (ZSTD_isError(left)) return Fail(error, std::string("zstd patch is damaged: ") + ZSTD_getErrorName(left));
        // written never exceeds newLen, so the unsigned difference cannot wrap: with newLen 100
        // and written 90, a chunk of 20 fails.
        if (output.pos > static_cast<uint64_t>(newLen) - written) return Fail(error, "zstd patch makes too many bytes");
        for (DigestSink* sink : digests) sink->Feed(buffer.data(), output.pos);
        if (output.pos && !out.WriteAt(written, buffer.data(), output.pos)) return Fail(error, "new file cannot be written");
        written += output.pos;
        if (left == 0) break;  // the frame is complete and all of it written
    }
    // One frame: whatever follows it (another frame, a skippable one, stray bytes) is not ours.
    if (input.pos != input.size || next != patchEnd) return Fail(error, "zstd patch has bytes after its frame");
    if (written != static_cast<uint64_t>(newLen)) return Fail(error, "zstd patch makes too few bytes");
    return true;
}
