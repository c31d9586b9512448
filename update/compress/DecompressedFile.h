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

class DecompressedFile : public BodySink {
public:
    // destination: UTF-8 path of the file written; len: its exact size; digests: fed the file's bytes.
    DecompressedFile(const std::string& destination, int64_t len, std::vector<DigestSink*> digests);
    ~DecompressedFile() override;
    DecompressedFile(const DecompressedFile&) = delete;
    DecompressedFile& operator=(const DecompressedFile&) = delete;

    bool Restart() override;
    bool Take(const char* data, size_t size) override;
    bool Finish() override;
    const std::string& Failure() const override { return failure_; }
    bool LocalFault() const override { return localFault_; }

    // File bytes written so far.
    int64_t Produced() const { return produced_; }

private:
    bool Fail(const std::string& reason, bool local);
    bool Emit(const unsigned char* data, size_t size);

    struct Stream;
    std::string destination_;
    int64_t len_;
    std::vector<DigestSink*> digests_;
    std::unique_ptr<Stream> stream_;
    DestinationFile file_;
    std::vector<unsigned char> out_;
    int64_t produced_ = 0;
    bool frameOpen_ = false;
    std::string failure_;
    bool localFault_ = false;
};
