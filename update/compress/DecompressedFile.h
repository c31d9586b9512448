// A transfer's body of zstd frames written out as the file they hold, bounded by the file's size: a
// copy that would decompress to a single byte more than promised is cut off at that byte, so a small
// body can never fill the disk.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "BodySink.h"
#include "DestinationFile.h"
#include "DigestSink.h"
#include "ZstdDecoder.h"

class DecompressedFile : public BodySink {
public:
    // destination: UTF-8 path of the file written; len: its exact size; digests: fed the file's bytes.
    DecompressedFile(const std::string& destination, int64_t len, std::vector<DigestSink*> digests);
    ~DecompressedFile() override;
    DecompressedFile(const DecompressedFile&) = delete;
    DecompressedFile& operator=(const DecompressedFile&) = delete;

    // Creates the file (empty) and starts decoding from the first byte; false when the file cannot
    // be made, with Refusal() as the reason. Before the transfer, so that no request is made in vain.
    bool Open();
    bool Take(const char* data, size_t size) override;
    // After the last byte: whether the body made the whole file; closes it.
    bool Finish() override;
    bool StartOver() override { return Open(); }
    std::string Refusal() const override { return failure_; }
    bool RefusedTheBytes() const override { return !failure_.empty() && !localFault_; }

    // File bytes written so far.
    int64_t Produced() const { return frames_.Produced(); }

private:
    bool Fail(const std::string& reason, bool local);
    bool Emit(const unsigned char* data, size_t size);

    std::string destination_;
    int64_t len_;
    std::vector<DigestSink*> digests_;
    ZstdDecoder frames_{"compressed copy"};
    DestinationFile file_;
    std::string failure_;
    bool localFault_ = false;
};
