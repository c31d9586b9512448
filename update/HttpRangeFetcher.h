// Ranges of one file on a mirror, fetched with HTTP range requests over one kept-alive connection.
#pragma once
#include <string>

#include "DeltaAssembly.h"

class HttpRangeFetcher : public RangeFetcher {
public:
    // url: the file's complete address (query included).
    explicit HttpRangeFetcher(const std::string& url);
    ~HttpRangeFetcher() override;
    HttpRangeFetcher(const HttpRangeFetcher&) = delete;
    HttpRangeFetcher& operator=(const HttpRangeFetcher&) = delete;

    // Only a 206 answer whose Content-Range names exactly the range asked for is taken: a server that
    // ignores ranges (200 with the whole file) fails at its first byte instead of sending the file.
    bool Fetch(const ByteRange& range, const RangeSink& sink) override;
    std::string reason;  // why the last Fetch failed, for the log

private:
    std::string url_;
    void* curl_;
};
