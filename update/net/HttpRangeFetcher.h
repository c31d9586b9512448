// Ranges of one file on a mirror, each a range request of the transfer path over one kept handle.
#pragma once
#include <cstdint>
#include <string>

#include "RangeFetcher.h"
#include "Transfer.h"

class HttpRangeFetcher : public RangeFetcher {
public:
    // url: the file's complete address (query included); fileSize: its size, -1 when not known. A range slower than the floor over a whole
    // window fails (tests choose a short window; the product keeps the transfers' floor).
    HttpRangeFetcher(const std::string& url, int64_t fileSize, int64_t floorBytesPerSecond = kSpeedFloorBytesPerSecond,
                              int64_t floorWindowMs = kSpeedFloorWindowSeconds * 1000);
    HttpRangeFetcher(const HttpRangeFetcher&) = delete;
    HttpRangeFetcher& operator=(const HttpRangeFetcher&) = delete;

    // Only a 206 answer whose Content-Range names exactly the range asked for (of a file of fileSize) is taken: a server that
    // ignores ranges (200 with the whole file) fails at the end of its headers instead of sending the file.
    bool Fetch(const ByteRange& range, const RangeSink& sink) override;
    std::string Reason() const override { return reason; }
    std::string reason;  // why the last Fetch failed

private:
    std::string url_;
    TransferLimits limits_;
    // The same handle for every range keeps the connection open between them.
    TransferHandle handle_;
};
