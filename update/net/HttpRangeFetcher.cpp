#include "HttpRangeFetcher.h"

#include <windows.h>
#include <curl/curl.h>

#include <cstring>

#include "BandwidthBudget.h"
#include "HttpFields.h"
#include "SpeedFloor.h"
#include "SystemProxy.h"
#include "Transfer.h"

namespace {

struct RangeReceiver {
    const ByteRange* range = nullptr;
    const RangeSink* sink = nullptr;
    CURL* curl = nullptr;
    bool headerMatches = false;
    bool started = false;
    int64_t fileSize = -1;
    uint64_t received = 0;
    std::string fault;
    // A trickling range is failed like a trickling file, and the file is then fetched whole.
    SpeedFloor floor;
    RangeReceiver(int64_t floorBytesPerSecond, int64_t floorWindowMs) : floor(floorBytesPerSecond, floorWindowMs) {}
};

// "Content-Range: bytes FIRST-LAST/TOTAL", case aside. A TOTAL other than the file's size (when it is
// known) names another version of the file, whose bytes would not fit the index.
bool NamesRange(const char* line, size_t size, const ByteRange& range, int64_t fileSize) {
    static const char kName[] = "content-range:";
    const std::string text = TrimBlanks(std::string(line, size));
    ContentRange named;
    if (!StartsWithNoCase(text, kName) || !ParseContentRange(TrimBlanks(text.substr(sizeof kName - 1)), named))
        return false;
    if (static_cast<uint64_t>(named.first) != range.offset ||
        static_cast<uint64_t>(named.last) + 1 != range.offset + range.length)
        return false;
    return fileSize < 0 || named.total < 0 || named.total == fileSize;
}

size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    RangeReceiver& r = *static_cast<RangeReceiver*>(self);
    const size_t n = size * count;
    // Each answer of a redirect chain starts again with its status line.
    if (n >= 5 && memcmp(data, "HTTP/", 5) == 0) r.headerMatches = false;
    else if (NamesRange(data, n, *r.range, r.fileSize)) r.headerMatches = true;
    return n;
}

int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

size_t OnBody(char* data, size_t size, size_t count, void* self) {
    RangeReceiver& r = *static_cast<RangeReceiver*>(self);
    const size_t n = size * count;
    if (!r.started) {
        long status = 0;
        curl_easy_getinfo(r.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 206 || !r.headerMatches) {
            r.fault = "answer " + std::to_string(status) + " is not the range asked for";
            return 0;
        }
        r.started = true;
    }
    if (n > r.range->length - r.received) {
        r.fault = "more bytes than the range holds";
        return 0;
    }
    r.received += n;
    if (!(*r.sink)(reinterpret_cast<const uint8_t*>(data), n)) {
        r.fault = "bytes refused";
        return 0;
    }
    // Under a cap the floor is judged from here; see Spend.
    if (BandwidthBudget::Shared().Spend(static_cast<int64_t>(n)) && OnProgress(self, 0, 0, 0, 0)) return 0;
    return n;
}

int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    RangeReceiver& r = *static_cast<RangeReceiver*>(self);
    if (!r.floor.TooSlow(SteadyMs(), static_cast<int64_t>(r.received))) return 0;
    r.fault = "range slower than the floor";
    return 1;
}

}  // namespace

HttpRangeFetcher::HttpRangeFetcher(const std::string& url, int64_t fileSize, int64_t floorBytesPerSecond,
                                   int64_t floorWindowMs)
    : url_(url), fileSize_(fileSize), floorBytesPerSecond_(floorBytesPerSecond), floorWindowMs_(floorWindowMs),
      curl_(curl_easy_init()) {}

bool HttpRangeFetcher::Fetch(const ByteRange& range, const RangeSink& sink) {
    CURL* curl = curl_.get();
    reason.clear();
    if (!curl || range.length == 0) {
        reason = "no transfer handle";
        return false;
    }
    RangeReceiver receiver(floorBytesPerSecond_, floorWindowMs_);
    receiver.range = &range;
    receiver.sink = &sink;
    receiver.curl = curl;
    receiver.fileSize = fileSize_;
    const std::string asked =
        std::to_string(static_cast<unsigned long long>(range.offset)) + "-" +
        std::to_string(static_cast<unsigned long long>(range.offset + range.length - 1));
    // The same handle for every range keeps the connection open between them.
    RedirectGuard guard;
    const bool set = SetMirrorRequestOptions(curl, url_, guard) &&
                     curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &receiver) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_RANGE, asked.c_str()) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_HEADERDATA, &receiver) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
                     curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver) == CURLE_OK;
    if (!set) {
        reason = "options refused";
        return false;
    }
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK && receiver.fault.empty())
        receiver.fault = guard.Refusal().empty() ? curl_easy_strerror(result) : guard.Refusal();
    if (receiver.fault.empty() && receiver.received != range.length) receiver.fault = "range cut short";
    reason = receiver.fault.empty() ? std::string() : receiver.fault + ProxyNote(url_);
    return reason.empty();
}
