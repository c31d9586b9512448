// Ranges of one file on a mirror, as the delta code asks for them: the interface it fetches through,
// so that its tests can serve ranges from memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ByteRange.h"

// Receives a fetched range's bytes in order; false stops the transfer.
typedef std::function<bool(const uint8_t* data, size_t size)> RangeSink;

class RangeFetcher {
public:
    virtual ~RangeFetcher() = default;
    // Hands exactly range.length bytes of the new file from range.offset to sink, or returns false.
    // A server that answers with anything but those bytes (the whole file, another range) is a failure.
    // Each fetcher is used by one thread at a time; several may work at once.
    virtual bool Fetch(const ByteRange& range, const RangeSink& sink) = 0;
    // Why the last Fetch failed, for the log; empty when it did not or the fetcher cannot tell.
    virtual std::string Reason() const { return std::string(); }
};
