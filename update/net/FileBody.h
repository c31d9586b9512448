// The body of a file transfer: the destination file, created new or continued after the bytes an
// earlier attempt left in it.
#pragma once
#include <cstdint>
#include <string>

#include "BodySink.h"
#include "DestinationFile.h"

struct TransferRequest;

class FileBody : public BodySink {
public:
    explicit FileBody(const TransferRequest& request);

    // Opens the destination: continued after its bytes (which the request's digests are fed first)
    // when the request resumes and they can be continued, else new. kept: the bytes continued.
    bool Open(int64_t& kept);
    bool Take(const char* data, size_t size) override;
    std::string Refusal() const override { return "cannot write the file"; }
    bool StartOver() override { return file_.Empty(); }
    // Writes what is gathered and closes; false when the last gathered bytes may not have reached the disk.
    bool Finish() override { return file_.Close(); }

private:
    const TransferRequest& request_;
    DestinationFile file_;
};
