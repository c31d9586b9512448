/*
 * Takes a transfer's compressed body, decodes it through a size-bounded ZstdDecoder, and writes
 * the decoded bytes to the destination file while feeding each chunk to the digest sinks. Open
 * comes first and also serves to start over; Take runs for each chunk and Finish once at the end.
 * The first failure is kept, with whether it was local or the body's fault.
 */
#include "DecompressedFile.h"

#include "Utf8Path.h"

namespace {

const size_t kFileGather = 512 * 1024;

}  // namespace

DecompressedFile::DecompressedFile(const std::string& destination, int64_t len, std::vector<DigestSink*> digests)
    : destination_(destination), len_(len), digests_(std::move(digests)), file_(kFileGather) {}

DecompressedFile::~DecompressedFile() = default;

// Only the first reason is kept, so failures that follow from it do not hide the cause.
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
    // Digests restart with the file, so a retry hashes only the new copy.
    for (DigestSink* sink : digests_) sink->Restart();
    if (!frames_.Start(len_)) return Fail(frames_.Fault(), true);
    std::wstring path;
    if (!Utf8ToWidePath(destination_, path) || !file_.Create(path)) return Fail("cannot create the file", true);
    return true;
}

bool DecompressedFile::Emit(const unsigned char* data, size_t size) {
    if (!file_.Append(reinterpret_cast<const char*>(data), size)) return Fail("cannot write the file", true);
    for (DigestSink* sink : digests_) sink->Feed(data, size);
    return true;
}

bool DecompressedFile::Take(const char* data, size_t size) {
    if (!failure_.empty() || !file_.IsOpen()) return Fail("not started", true);
    if (frames_.Feed(data, size, [this](const unsigned char* d, size_t n) { return Emit(d, n); })) return true;
    // When output was refused, Emit has already recorded a local failure; otherwise the decoder's
    // fault is blamed on the body.
    return frames_.OutputRefused() ? false : Fail(frames_.Fault(), false);
}

bool DecompressedFile::Finish() {
    if (!failure_.empty()) return false;
    const std::string fault = frames_.Finish();
    if (!fault.empty()) return Fail(fault, false);
    if (!file_.Close()) return Fail("cannot write the file", true);
    return true;
}
