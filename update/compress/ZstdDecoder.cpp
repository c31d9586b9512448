#include "ZstdDecoder.h"

#include <zstd.h>

#include <new>

namespace {

// The publisher's frames are small; a frame asking for a larger window than this would take more of
// a 32-bit process's memory than a file is worth, and is refused as a corrupt one.
const int kWindowLogMax = 25;

std::string Figure(int64_t n) { return std::to_string(static_cast<long long>(n)); }

}  // namespace

struct ZstdDecoder::Context {
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    ~Context() { ZSTD_freeDCtx(dctx); }
};

ZstdDecoder::ZstdDecoder(const std::string& what) : what_(what) {}

ZstdDecoder::~ZstdDecoder() = default;

bool ZstdDecoder::Fail(const std::string& reason) {
    if (fault_.empty()) fault_ = reason;
    return false;
}

bool ZstdDecoder::Start(int64_t len) {
    fault_.clear();
    outputRefused_ = false;
    produced_ = 0;
    frameOpen_ = false;
    len_ = len;
    if (len < 0) return Fail("no size to bound the " + what_);
    if (!context_) context_.reset(new (std::nothrow) Context);
    if (out_.empty()) out_.resize(ZSTD_DStreamOutSize());
    if (!context_ || !context_->dctx) return Fail("no decompression context");
    ZSTD_DCtx_reset(context_->dctx, ZSTD_reset_session_and_parameters);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_->dctx, ZSTD_d_windowLogMax, kWindowLogMax)))
        return Fail("decompression window not bounded");
    return true;
}

bool ZstdDecoder::Feed(const char* data, size_t size, const Output& out) {
    if (!fault_.empty() || outputRefused_ || !context_) return Fail("not started");
    ZSTD_inBuffer in = {data, size, 0};
    bool outputFull = false;
    // A full output may leave bytes inside the stream, to be drained before more input is needed.
    while (in.pos < in.size || outputFull) {
        ZSTD_outBuffer o = {out_.data(), out_.size(), 0};
        const size_t hint = ZSTD_decompressStream(context_->dctx, &o, &in);
        if (ZSTD_isError(hint)) return Fail("corrupt " + what_ + ": " + ZSTD_getErrorName(hint));
        if (o.pos > 0) {
            if (static_cast<uint64_t>(o.pos) > static_cast<uint64_t>(len_ - produced_))
                return Fail(what_ + " decompresses to more than " + Figure(len_) + " bytes");
            if (!out(out_.data(), o.pos)) {
                outputRefused_ = true;
                return false;
            }
            produced_ += static_cast<int64_t>(o.pos);
        }
        frameOpen_ = hint != 0;
        outputFull = o.pos == o.size;
    }
    return true;
}

std::string ZstdDecoder::Finish() {
    if (fault_.empty() && frameOpen_) Fail(what_ + " ends inside a frame");
    if (fault_.empty() && produced_ != len_)
        Fail(what_ + " decompresses to " + Figure(produced_) + " of " + Figure(len_) + " bytes");
    return fault_;
}
