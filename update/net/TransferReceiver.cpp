#include "TransferReceiver.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "BandwidthBudget.h"
#include "HttpFields.h"
#include "RequestOptions.h"
#include "SteadyClock.h"

namespace {

std::string Figure(int64_t n) { return std::to_string(static_cast<long long>(n)); }

bool TakenStatus(long status) { return status == 200 || status == 206; }

}  // namespace

Receiver::Receiver(const TransferRequest& request, BodySink& body, int64_t kept)
    : request_(request), body_(body), range_(KindOf(request) == TransferKind::kRange), kept_(kept),
      floor_(request.limits.floorBytesPerSecond, request.limits.floorWindowMs) {}

size_t Receiver::OnHeader(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    return static_cast<Receiver*>(self)->ReadHeader(TrimBlanks(std::string(data, n))) ? n : 0;
}

size_t Receiver::OnBody(char* data, size_t size, size_t count, void* self) {
    const size_t n = size * count;
    return static_cast<Receiver*>(self)->Take(data, n) ? n : 0;
}

int Receiver::OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    return static_cast<Receiver*>(self)->Proceed(dltotal, dlnow) ? 0 : 1;
}

bool Receiver::Stop(const std::string& reason, Fault fault, KeptBytes kept) {
    if (reason_.empty()) {
        reason_ = reason;
        mirrorFault_ = fault == Fault::kMirror;
        spoiled_ = kept == KeptBytes::kSpoiled;
    }
    return false;
}

bool Receiver::ReadHeader(const std::string& line) {
    if (line.compare(0, 5, "HTTP/") == 0) {
        // Each answer (a redirect, an interim one, the file) starts afresh.
        status_ = 0;
        announced_ = rangeFirst_ = rangeLast_ = rangeTotal_ = -1;
        etag_.clear();
        lastModified_.clear();
        const size_t blank = line.find(' ');
        if (blank != std::string::npos) status_ = atol(line.c_str() + blank + 1);
    } else if (line.empty()) {
        return HeadersEnd();
    } else {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return true;
        const std::string name = line.substr(0, colon), value = TrimBlanks(line.substr(colon + 1));
        if (_stricmp(name.c_str(), "Content-Length") == 0) {
            if (!ParseCount(value, announced_)) return Stop("unreadable Content-Length", Fault::kMirror);
        } else if (_stricmp(name.c_str(), "Content-Range") == 0) {
            ContentRange range;
            ParseContentRange(value, range);  // an unreadable one leaves first at -1: names no part
            rangeFirst_ = range.first;
            rangeLast_ = range.last;
            rangeTotal_ = range.total;
        } else if (_stricmp(name.c_str(), "ETag") == 0) {
            etag_ = value;
        } else if (_stricmp(name.c_str(), "Last-Modified") == 0) {
            lastModified_ = value;
        }
    }
    return true;
}

bool Receiver::Take(const char* data, size_t n) {
    if (!TakenStatus(status_)) return Stop("answered " + Figure(status_) + " with a body", Fault::kMirror);
    const int64_t most = BodyRoom(request_);
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(most - kept_ - received_))
        return Stop("sent more than " + Figure(most) + " bytes", Fault::kMirror, KeptBytes::kSpoiled);
    if (!body_.Take(data, n)) return StopForBody();
    for (DigestSink* sink : request_.digests) sink->Feed(reinterpret_cast<const unsigned char*>(data), n);
    received_ += static_cast<int64_t>(n);
    // Under a cap the progress (and the floor) is told from here; see Spend.
    if (BandwidthBudget::Shared().Spend(static_cast<int64_t>(n)))
        return Proceed(announced_ > 0 ? announced_ : 0, received_);
    return true;
}

bool Receiver::StopForBody() {
    if (body_.RefusedTheBytes()) return Stop(body_.Refusal(), Fault::kMirror, KeptBytes::kSpoiled);
    return Stop(body_.Refusal(), Fault::kLocal);
}

bool Receiver::Proceed(curl_off_t dltotal, curl_off_t dlnow) {
    if (request_.progress) request_.progress("", kept_ + dlnow, dltotal > 0 ? kept_ + dltotal : 0, 0);
    if (!floor_.TooSlow(SteadyMs(), received_)) return true;
    return Stop("slower than " + Figure(request_.limits.floorBytesPerSecond) + " bytes/s over " +
                    Figure(request_.limits.floorWindowMs / 1000) + " s",
                Fault::kMirror);
}

// Decides at the end of an answer's headers whether its body is one to take.
bool Receiver::HeadersEnd() {
    if (status_ < 200 || (status_ >= 300 && status_ < 400)) return true;  // interim, or a redirect
    return range_ ? JudgeRangeAnswer() : JudgeFileAnswer();
}

// A server that ignores ranges (200 with the whole file) fails here instead of sending the file.
bool Receiver::JudgeRangeAnswer() {
    if (status_ != 206 || !NamesRangeAsked())
        return Stop("answer " + Figure(status_) + " is not the range asked for", Fault::kMirror);
    return true;
}

// "Content-Range: bytes FIRST-LAST/TOTAL" of exactly the range asked for. A TOTAL other than the
// file's size (when it is known) names another version of the file, whose bytes would not fit.
bool Receiver::NamesRangeAsked() const {
    const ByteRange& asked = request_.range;
    if (rangeFirst_ < 0 || static_cast<uint64_t>(rangeFirst_) != asked.offset ||
        static_cast<uint64_t>(rangeLast_) + 1 != asked.offset + asked.length)
        return false;
    const int64_t fileSize = request_.limits.expectedSize;
    return fileSize < 0 || rangeTotal_ < 0 || rangeTotal_ == fileSize;
}

bool Receiver::JudgeFileAnswer() {
    if (status_ >= 400) return Stop("answered " + Figure(status_), Fault::kMirror);
    const int64_t expected = request_.limits.expectedSize;
    if (status_ == 206) {
        // A server that answers with another part, or of another file, than the one it gave the kept
        // bytes from has no claim that those bytes were right either.
        if (kept_ == 0 || rangeFirst_ != kept_)
            return Stop("range answer does not continue the file", Fault::kMirror, KeptBytes::kSpoiled);
        if (rangeTotal_ >= 0 && expected >= 0 && rangeTotal_ != expected)
            return Stop("file on the server is " + Figure(rangeTotal_) + " bytes, expected " + Figure(expected),
                        Fault::kMirror, KeptBytes::kSpoiled);
    } else if (kept_ > 0 && !StartOver()) {
        // The whole file came back (ranges ignored, or the file changed since): the kept bytes go.
        return Stop("cannot start the file over", Fault::kLocal);
    }
    if (announced_ >= 0) {
        const int64_t total = kept_ + announced_;
        std::string wrong;
        if (expected >= 0 && total != expected)
            wrong = "announced " + Figure(total) + " bytes, expected " + Figure(expected);
        else if (total > request_.limits.maxBytes)
            wrong = "announced " + Figure(total) + " bytes, more than " + Figure(request_.limits.maxBytes);
        if (!wrong.empty()) return Stop(wrong, Fault::kMirror, KeptBytes::kSpoiled);
    }
    return true;
}

bool Receiver::StartOver() {
    if (!body_.StartOver()) return false;
    for (DigestSink* sink : request_.digests) sink->Restart();
    kept_ = 0;
    return true;
}

bool Receiver::Ended(CURLcode result, const std::string& refusal) {
    bool ok = result == CURLE_OK;
    if (!ok && !refusal.empty()) Stop(refusal, Fault::kMirror);
    if (!ok) {
        // The library's own verdict (stands only when no callback stopped first): a broken or timed-out
        // connection, too many redirects, a length past the bound, a body shorter than announced.
        const bool local = result == CURLE_FAILED_INIT || result == CURLE_OUT_OF_MEMORY;
        Stop(curl_easy_strerror(result), local ? Fault::kLocal : Fault::kMirror);
    }
    if (ok && !TakenStatus(status_)) ok = Stop("answered " + Figure(status_), Fault::kMirror);
    if (ok && range_ && static_cast<uint64_t>(received_) != request_.range.length)
        return Stop("range cut short", Fault::kMirror);
    const int64_t size = kept_ + received_;
    const int64_t expected = request_.limits.expectedSize;
    if (ok && !range_ && expected >= 0 && size != expected)
        ok = Stop("ended after " + Figure(size) + " of " + Figure(expected) + " bytes", Fault::kMirror);
    return ok;
}

std::string Receiver::Validator() const {
    if (!TakenStatus(status_)) return std::string();
    return !etag_.empty() && etag_.compare(0, 2, "W/") != 0 ? etag_ : lastModified_;
}

bool Receiver::Resumable(const std::string& keptValidator) const {
    return !spoiled_ && kept_ + received_ > 0 && status_ != 416 && !KeptBytesOfAnotherVersion(keptValidator);
}

// Whether the bytes kept from before this call are of another version than the answer names.
// A validator belongs to the bytes it came with: kept bytes resumed under a new one would be
// joined to another file. Bytes kept without one are taken as the answer's only once a range
// answer went on from them.
bool Receiver::KeptBytesOfAnotherVersion(const std::string& keptValidator) const {
    const std::string named = Validator();
    if (kept_ == 0 || named.empty() || named == keptValidator) return false;
    return !keptValidator.empty() || status_ != 206 || received_ == 0;
}
