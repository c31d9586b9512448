/*
 * Turns one fetched range of the compressed copy, which spans the frames of consecutive groups,
 * into those groups' plain bytes. Take slices the input at each frame's table length, Start
 * readies a fresh decompression session for each frame, and Decode streams that frame's bytes into
 * out_. frameLeft_ and groupLeft_ count down the current frame's compressed and plain bytes, and a
 * frame that ends off either count marks the feed damaged.
 */
#include "FrameFeed.h"

#include <zstd.h>

#include <algorithm>
#include <new>

struct FrameFeed::Context {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    ~Context() { ZSTD_freeDCtx(dctx); }
};

namespace {

// A frame never needs a window longer than the group it holds; one asking for more is refused, so
// four ranges at once stay a few MiB of a 32-bit process whatever the copy says.
int WindowLogFor(uint64_t groupBytes) {
    // For example, a 4 MiB group (4194304 bytes) gives 22, and anything over 32 MiB is capped at
    // 25.
    int log = 10;  // zstd's least
    while (log < 25 && (uint64_t(1) << log) < groupBytes) ++log;
    return log;
}

}  // namespace

FrameFeed::FrameFeed(const BlockIndex& index, const FrameTable& frames, size_t first, size_t last,
                     std::function<bool(const uint8_t*, size_t)> out)
    : index_(index), frames_(frames), group_(first), last_(last), out_(std::move(out)) {}

FrameFeed::~FrameFeed() = default;

// Only the first fault is kept, since later ones follow from it.
bool FrameFeed::Damage(const std::string& fault) {
    damaged_ = true;
    if (fault_.empty()) fault_ = fault;
    return false;
}

bool FrameFeed::Start() {
    // The context and buffer are made once and reused for every frame of the range.
    if (!context_) context_.reset(new (std::nothrow) Context);
    if (buffer_.empty()) buffer_.resize(ZSTD_DStreamOutSize());
    if (!context_ || !context_->dctx) {
        fault_ = "no decompression context";
        return false;
    }
    // Each frame is independent, so no state of the previous one may carry over.
    ZSTD_DCtx_reset(context_->dctx, ZSTD_reset_session_and_parameters);
    const uint64_t groupBytes = static_cast<uint64_t>(index_.blockSize) * index_.groupBlocks;
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_->dctx, ZSTD_d_windowLogMax, WindowLogFor(groupBytes)))) {
        fault_ = "decompression window not bounded";
        return false;
    }
    frameLeft_ = frames_.FrameLength(group_);
    groupLeft_ = index_.GroupLength(group_);
    inFrame_ = true;
    return true;
}

bool FrameFeed::Decode(const uint8_t* data, size_t size, bool& ended, size_t& used) {
    ZSTD_inBuffer in = {data, size, 0};
    ended = false;
    for (;;) {
        // One byte of room past the group: a frame that fills it holds more than its group.
        const size_t room = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), groupLeft_ + 1));
        ZSTD_outBuffer out = {buffer_.data(), room, 0};
        const size_t hint = ZSTD_decompressStream(context_->dctx, &out, &in);
        if (ZSTD_isError(hint)) return Damage(std::string("corrupt frame: ") + ZSTD_getErrorName(hint));
        if (out.pos > groupLeft_) return Damage("frame decompresses to more than its group");
        groupLeft_ -= out.pos;
        // A refusal by out is not damage: the feed stops without marking the copy bad.
        if (out.pos > 0 && !out_(buffer_.data(), out.pos)) return false;
        if (hint == 0) {
            ended = true;
            break;
        }
        if (in.pos == in.size && out.pos < room) break;  // all taken, all given out: more input needed
    }
    used = in.pos;
    return true;
}

bool FrameFeed::Take(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (damaged_ || !fault_.empty()) return false;
        if (group_ >= last_) return Damage("bytes beyond the frames asked for");
        if (!inFrame_ && !Start()) return false;
        // Never more than the current frame's bytes, so the next frame's bytes reach a fresh
        // session.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(size, frameLeft_));
        bool ended = false;
        size_t used = 0;
        if (!Decode(data, take, ended, used)) return false;
        frameLeft_ -= used;
        if (ended && (frameLeft_ != 0 || used != take))
            return Damage("frame ends before the table's length");
        if (ended && groupLeft_ != 0) return Damage("frame decompresses to fewer bytes than its group");
        if (!ended && frameLeft_ == 0) return Damage("frame runs past the table's length");
        if (ended) {
            inFrame_ = false;
            ++group_;
        }
        data += take;
        size -= take;
    }
    return true;
}
