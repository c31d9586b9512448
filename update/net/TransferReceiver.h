// Everything one request knows while the library drives it: the answer's headers and the one place
// they are judged, the body bounded and handed to the request's sink and digests, the speed floor,
// and the one way a transfer stops, with why, whose fault and what the kept bytes are worth.
#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "BodySink.h"
#include "SpeedFloor.h"
#include "Transfer.h"

class Receiver {
public:
    // kept: bytes of the file already in body from an earlier attempt.
    Receiver(const TransferRequest& request, BodySink& body, int64_t kept);

    // The library's callbacks, with a Receiver as their data: each returns what tells the library to
    // go on, or to end the transfer once Stop was called.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t);

    enum class Fault { kMirror, kLocal };
    // kSpoiled: the server sent more or other than the file it promised, so its bytes are suspect.
    enum class KeptBytes { kResumable, kSpoiled };
    // The one way a transfer ends failed, from a callback or after the perform: the first call's reason
    // stands, with whose fault it was and what the bytes kept so far are worth. Always false, so that
    // a step that stops can return it.
    bool Stop(const std::string& reason, Fault fault, KeptBytes kept = KeptBytes::kResumable);
    // Stop with the body's refusal, blamed where the body puts it.
    bool StopForBody();
    // Judges the end of the perform (result, and the redirect guard's refusal when there is one)
    // against what the request asked for; true when the whole answer arrived as asked.
    bool Ended(CURLcode result, const std::string& refusal);

    const std::string& Reason() const { return reason_; }
    bool MirrorFault() const { return mirrorFault_; }
    long Status() const { return status_; }
    int64_t Kept() const { return kept_; }
    int64_t Received() const { return received_; }
    // Only a strong ETag names the exact bytes; a date is the fallback servers of static files give.
    // An error page's validators name the page, not the file.
    std::string Validator() const;
    // Whether a later attempt may continue what the file holds after a failure: there are bytes, the
    // server did not spoil them, did not say the range cannot be served, and named no other version.
    bool Resumable(const std::string& keptValidator) const;

private:
    bool ReadHeader(const std::string& line);
    bool Take(const char* data, size_t n);
    bool Proceed(curl_off_t dltotal, curl_off_t dlnow);
    bool HeadersEnd();
    bool JudgeRangeAnswer();
    bool JudgeFileAnswer();
    bool NamesRangeAsked() const;
    bool StartOver();
    bool KeptBytesOfAnotherVersion(const std::string& keptValidator) const;

    const TransferRequest& request_;
    BodySink& body_;
    const bool range_;
    int64_t kept_;
    int64_t received_ = 0;
    long status_ = 0;
    int64_t announced_ = -1, rangeFirst_ = -1, rangeLast_ = -1, rangeTotal_ = -1;
    std::string etag_, lastModified_;
    std::string reason_;
    bool mirrorFault_ = false;
    bool spoiled_ = false;
    SpeedFloor floor_;
};
