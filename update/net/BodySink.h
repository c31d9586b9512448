// Where the body of a request goes while it arrives: the destination file of a file transfer, or
// whatever the caller of a range hands its bytes to.
#pragma once
#include <cstddef>
#include <string>

class BodySink {
public:
    virtual ~BodySink() = default;
    // The next bytes of the body, in order. False stops the transfer, with Refusal() as its reason.
    virtual bool Take(const char* data, size_t size) = 0;
    // Why Take said no, for the log.
    virtual std::string Refusal() const = 0;
    // Take or Finish said no to the bytes the server sent (a body that cannot be what it claims to
    // be), not for a fault of this side: the mirror is to blame and the bytes are not worth keeping.
    virtual bool RefusedTheBytes() const { return false; }
    // Forgets every byte kept or taken so far: the whole file came back to a request that continued
    // it. False when the sink cannot start over.
    virtual bool StartOver() { return false; }
    // The answer ended (well or not): the last bytes go where they belong. False when they may not
    // have arrived there, with Refusal() as the reason.
    virtual bool Finish() { return true; }
};
