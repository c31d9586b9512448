// A receiver that takes a transfer's body in place of its destination file, for bodies that are not
// the file itself: a compressed copy becomes the file while it arrives.
#pragma once
#include <cstddef>
#include <string>

class BodySink {
public:
    virtual ~BodySink() = default;
    // The body starts from its first byte (again); false when the sink cannot start.
    virtual bool Restart() = 0;
    // false ends the transfer at once; Failure and LocalFault then tell why and whose fault it was.
    virtual bool Take(const char* data, size_t size) = 0;
    // After the last byte: whether the body made a whole file.
    virtual bool Finish() = 0;
    virtual const std::string& Failure() const = 0;
    // The failure was this side's (a file that cannot be written), not the server's bytes.
    virtual bool LocalFault() const = 0;
};
