#include "DecompressedFile.h"

#include <zstd.h>

#include <new>

#include "Utf8Path.h"

namespace {

// The publisher's frames are small; a frame asking for a larger window than this would take more of
// a 32-bit process's memory than a file is worth, and is refused as a corrupt one.
const int kWindowLogMax = 25;
const size_t kFileGather = 512 * 1024;

std::string Figure(int64_t n) { return std::to_string(static_cast<long long>(n)); }

}  // namespace

struct DecompressedFile::Stream {
    ZSTD_DCtx* context = ZSTD_createDCtx();
    ~Stream() { ZSTD_freeDCtx(context); }
};

DecompressedFile::DecompressedFile(const std::string& destination, int64_t len, std::vector<DigestSink*> digests)
    : destination_(destination), len_(len), digests_(std::move(digests)), file_(kFileGather) {}

DecompressedFile::~DecompressedFile() = default;

bool DecompressedFile::Fail(const std::string& reason, bool local) {
    if (failure_.empty()) {
        failure_ = reason;
        localFault_ = local;
    }
    return false;
}

bool DecompressedFile::Open() {
    failure_.clear();
    localFault_ = false;
    produced_ = 0;
    frameOpen_ = false;
    for (DigestSink* sink : digests_) sink->Restart();
    if (len_ < 0) return Fail("no size to bound the compressed copy", true);
    if (!stream_) stream_.reset(new (std::nothrow) Stream);
    if (out_.empty()) out_.resize(ZSTD_DStreamOutSize());
    if (!stream_ || !stream_->context) return Fail("no decompression context", true);
    ZSTD_DCtx_reset(stream_->context, ZSTD_reset_session_and_parameters);
    if (ZSTD_isError(ZSTD_DCtx_setParameter(stream_->context, ZSTD_d_windowLogMax, kWindowLogMax)))
        return Fail("decompression window not bounded", true);
    std::wstring path;
    if (!Utf8ToWidePath(destination_, path) || !file_.Create(path)) return Fail("cannot create the file", true);
    return true;
}

bool DecompressedFile::Emit(const unsigned char* data, size_t size) {
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(len_ - produced_))
        return Fail("compressed copy decompresses to more than " + Figure(len_) + " bytes", false);
    if (!file_.Append(reinterpret_cast<const char*>(data), size)) return Fail("cannot write the file", true);
    for (DigestSink* sink : digests_) sink->Feed(data, size);
    produced_ += static_cast<int64_t>(size);
    return true;
}

bool DecompressedFile::Take(const char* data, size_t size) {
    if (!failure_.empty() || !stream_ || !file_.IsOpen()) return Fail("not started", true);
    ZSTD_inBuffer in = {data, size, 0};
    bool outputFull = false;
    // A full output may leave bytes inside the stream, to be drained before more input is needed.
    while (in.pos < in.size || outputFull) {
        ZSTD_outBuffer out = {out_.data(), out_.size(), 0};
        const size_t hint = ZSTD_decompressStream(stream_->context, &out, &in);
        if (ZSTD_isError(hint))
            return Fail(std::string("corrupt compressed copy: ") + ZSTD_getErrorName(hint), false);
        if (out.pos > 0 && !Emit(out_.data(), out.pos)) return false;
        frameOpen_ = hint != 0;
        outputFull = out.pos == out.size;
    }
    return true;
}

bool DecompressedFile::Finish() {
    if (!failure_.empty()) return false;
    if (frameOpen_) return Fail("compressed copy ends inside a frame", false);
    if (produced_ != len_)
        return Fail("compressed copy decompresses to " + Figure(produced_) + " of " + Figure(len_) + " bytes", false);
    if (!file_.Close()) return Fail("cannot write the file", true);
    return true;
}
