#include "HttpRangeFetcher.h"

namespace {

// A range's bytes, handed on to the fetcher's caller.
class RangeBody : public BodySink {
public:
    explicit RangeBody(const RangeSink& sink) : sink_(sink) {}
    bool Take(const char* data, size_t size) override { return sink_(reinterpret_cast<const uint8_t*>(data), size); }
    std::string Refusal() const override { return "bytes refused"; }

private:
    const RangeSink& sink_;
};

}  // namespace

HttpRangeFetcher::HttpRangeFetcher(const std::string& url, int64_t fileSize, int64_t floorBytesPerSecond,
                                   int64_t floorWindowMs)
    : url_(url) {
    limits_.expectedSize = fileSize >= 0 ? fileSize : -1;
    // A trickling range is failed like a trickling file, and the file is then fetched whole.
    limits_.floorBytesPerSecond = floorBytesPerSecond;
    limits_.floorWindowMs = floorWindowMs;
}

bool HttpRangeFetcher::Fetch(const ByteRange& range, const RangeSink& sink) {
    if (range.length == 0) {
        reason = "empty range";
        return false;
    }
    RangeBody body(sink);
    TransferRequest request;
    request.url = url_;
    request.limits = limits_;
    request.range = range;
    request.body = &body;
    reason = Transfer(request, handle_).reason;
    return reason.empty();
}
