#include "Transfer.h"

#include <windows.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "BandwidthBudget.h"
#include "CurlHandles.h"
#include "DebugTrace.h"
#include "DestinationFile.h"
#include "HttpFields.h"
#include "SpeedFloor.h"
#include "SystemProxy.h"
#include "Utf8Path.h"

namespace {

// Later libcurl versions stop at 30 redirects by default; a loop must end as a failure.
const long kMaxRedirects = 30;
// Every receive and every file write is a trip through the system layer: few large ones keep a
// loopback transfer near disk speed.
const long kReceiveBuffer = 512 * 1024;
const long kFileGather = 512 * 1024;
const long kSmallestBuffer = 16 * 1024;
const long kConnectTimeoutMs = 5000;
// A connection that goes quiet altogether is given up long before the floor's window ends.
const long kStallBytesPerSecond = 1;
const long kStallSeconds = 5;

std::atomic<bool> g_diagnostics{false};

// One connection cache (with its name lookups and TLS sessions) for the whole process: the version
// check, the manifest and every file reach a mirror over the connection the previous transfer left
// open. A transfer that fails ends before its body is read, and the library closes such a
// connection instead of returning it to the cache.
class ConnectionShare {
public:
    static CURLSH* Handle() {
        // Never freed: transfers may still run on other threads while the process ends.
        static ConnectionShare* share = new (std::nothrow) ConnectionShare;
        return share ? share->handle_ : nullptr;
    }

private:
    ConnectionShare() {
        handle_ = curl_share_init();
        if (!handle_) return;
        curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, Unlock);
        curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<ConnectionShare*>(self)->locks_[Slot(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<ConnectionShare*>(self)->locks_[Slot(data)].unlock();
    }
    static size_t Slot(curl_lock_data data) {
        return data > 0 && data < CURL_LOCK_DATA_LAST ? static_cast<size_t>(data) : 0;
    }

    CURLSH* handle_ = nullptr;
    std::mutex locks_[CURL_LOCK_DATA_LAST];
};

std::string Figure(int64_t n) { return std::to_string(static_cast<long long>(n)); }

// Everything one call knows while the library drives it.
class Receiver {
public:
    Receiver(const TransferRequest& request, DestinationFile& file, int64_t kept)
        : request_(request), file_(file), kept_(kept),
          floor_(request.limits.floorBytesPerSecond, request.limits.floorWindowMs) {}

    // Each callback returns what tells the library to go on, or to end the transfer once Stop was called.
    size_t OnHeader(const char* data, size_t n) { return ReadHeader(TrimBlanks(std::string(data, n))) ? n : 0; }
    size_t OnBody(const char* data, size_t n) { return Take(data, n) ? n : 0; }
    int OnProgress(curl_off_t dltotal, curl_off_t dlnow) { return Proceed(dltotal, dlnow) ? 0 : 1; }

    bool ReadHeader(const std::string& line) {
        if (line.compare(0, 5, "HTTP/") == 0) {
            // Each answer (a redirect, an interim one, the file) starts afresh.
            status_ = 0;
            announced_ = rangeFirst_ = rangeTotal_ = -1;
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
                ParseContentRange(value, range);  // an unreadable one leaves first at -1: continues nothing
                rangeFirst_ = range.first;
                rangeTotal_ = range.total;
            } else if (_stricmp(name.c_str(), "ETag") == 0) {
                etag_ = value;
            } else if (_stricmp(name.c_str(), "Last-Modified") == 0) {
                lastModified_ = value;
            }
        }
        return true;
    }

    bool Take(const char* data, size_t n) {
        if (status_ != 200 && status_ != 206) return Stop("answered " + Figure(status_) + " with a body", Fault::kMirror);
        const int64_t most = MostBytes(request_.limits);
        if (static_cast<uint64_t>(n) > static_cast<uint64_t>(most - kept_ - received_))
            return Stop("sent more than " + Figure(most) + " bytes", Fault::kMirror, Kept::kSpoiled);
        if (!file_.Append(data, n)) return Stop("cannot write the file", Fault::kLocal);
        for (DigestSink* sink : request_.digests) sink->Feed(reinterpret_cast<const unsigned char*>(data), n);
        received_ += static_cast<int64_t>(n);
        // Under a cap the progress (and the floor) is told from here; see Spend.
        if (BandwidthBudget::Shared().Spend(static_cast<int64_t>(n)))
            return Proceed(announced_ > 0 ? announced_ : 0, received_);
        return true;
    }

    bool Proceed(curl_off_t dltotal, curl_off_t dlnow) {
        if (request_.progress) request_.progress("", kept_ + dlnow, dltotal > 0 ? kept_ + dltotal : 0, 0);
        if (!floor_.TooSlow(SteadyMs(), received_)) return true;
        return Stop("slower than " + Figure(request_.limits.floorBytesPerSecond) + " bytes/s over " +
                        Figure(request_.limits.floorWindowMs / 1000) + " s",
                    Fault::kMirror);
    }

    enum class Fault { kMirror, kLocal };
    // kSpoiled: the server sent more or other than the file it promised, so its bytes are suspect.
    enum class Kept { kResumable, kSpoiled };
    // The one way a transfer ends failed, from a callback or after the perform: the first call's reason
    // stands, with whose fault it was and what the bytes kept so far are worth. Always false, so that
    // a step that stops can return it.
    bool Stop(const std::string& reason, Fault fault, Kept kept = Kept::kResumable) {
        if (reason_.empty()) {
            reason_ = reason;
            mirrorFault_ = fault == Fault::kMirror;
            spoiled_ = kept == Kept::kSpoiled;
        }
        return false;
    }

    const std::string& Reason() const { return reason_; }
    bool MirrorFault() const { return mirrorFault_; }
    long Status() const { return status_; }
    int64_t Kept() const { return kept_; }
    int64_t Received() const { return received_; }
    // Only a strong ETag names the exact bytes; a date is the fallback servers of static files give.
    // An error page's validators name the page, not the file.
    std::string Validator() const {
        if (status_ != 200 && status_ != 206) return std::string();
        return !etag_.empty() && etag_.compare(0, 2, "W/") != 0 ? etag_ : lastModified_;
    }
    // Whether a later attempt may continue what the file holds after a failure: there are bytes, the
    // server did not spoil them, did not say the range cannot be served, and named no other version.
    bool Resumable(const std::string& keptValidator) const {
        return !spoiled_ && kept_ + received_ > 0 && status_ != 416 && !KeptBytesOfAnotherVersion(keptValidator);
    }

private:
    // Whether the bytes kept from before this call are of another version than the answer names.
    // A validator belongs to the bytes it came with: kept bytes resumed under a new one would be
    // joined to another file. Bytes kept without one are taken as the answer's only once a range
    // answer went on from them.
    bool KeptBytesOfAnotherVersion(const std::string& keptValidator) const {
        const std::string named = Validator();
        if (kept_ == 0 || named.empty() || named == keptValidator) return false;
        return !keptValidator.empty() || status_ != 206 || received_ == 0;
    }

    // Decides at the end of an answer's headers whether its body is one to take.
    bool HeadersEnd() {
        if (status_ < 200 || (status_ >= 300 && status_ < 400)) return true;  // interim, or a redirect
        if (status_ >= 400) return Stop("answered " + Figure(status_), Fault::kMirror);
        if (status_ == 206) {
            // A server that answers with another part, or of another file, than the one it gave the kept
            // bytes from has no claim that those bytes were right either.
            if (kept_ == 0 || rangeFirst_ != kept_)
                return Stop("range answer does not continue the file", Fault::kMirror, Kept::kSpoiled);
            const int64_t expected = request_.limits.expectedSize;
            if (rangeTotal_ >= 0 && expected >= 0 && rangeTotal_ != expected)
                return Stop("file on the server is " + Figure(rangeTotal_) + " bytes, expected " + Figure(expected),
                            Fault::kMirror, Kept::kSpoiled);
        } else if (kept_ > 0 && !StartOver()) {
            // The whole file came back (ranges ignored, or the file changed since): the kept bytes go.
            return Stop("cannot start the file over", Fault::kLocal);
        }
        if (announced_ >= 0) {
            const int64_t total = kept_ + announced_;
            const int64_t expected = request_.limits.expectedSize;
            std::string wrong;
            if (expected >= 0 && total != expected)
                wrong = "announced " + Figure(total) + " bytes, expected " + Figure(expected);
            else if (total > request_.limits.maxBytes)
                wrong = "announced " + Figure(total) + " bytes, more than " + Figure(request_.limits.maxBytes);
            if (!wrong.empty()) return Stop(wrong, Fault::kMirror, Kept::kSpoiled);
        }
        return true;
    }

    bool StartOver() {
        if (!file_.Empty()) return false;
        for (DigestSink* sink : request_.digests) sink->Restart();
        kept_ = 0;
        return true;
    }

    const TransferRequest& request_;
    DestinationFile& file_;
    int64_t kept_;
    int64_t received_ = 0;
    long status_ = 0;
    int64_t announced_ = -1, rangeFirst_ = -1, rangeTotal_ = -1;
    std::string etag_, lastModified_;
    std::string reason_;
    bool mirrorFault_ = false;
    bool spoiled_ = false;
    SpeedFloor floor_;
};

size_t HeaderCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<Receiver*>(self)->OnHeader(data, size * count);
}
size_t BodyCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<Receiver*>(self)->OnBody(data, size * count);
}
int ProgressCallback(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    return static_cast<Receiver*>(self)->OnProgress(dltotal, dlnow);
}

// The library's own lines of one transfer, gathered into few trace lines: every trace line is a trip
// through the system's debugger output, and the lines of transfers side by side stay apart. Bodies
// and TLS records are never traced.
class DiagnosticText {
public:
    DiagnosticText() = default;
    DiagnosticText(const DiagnosticText&) = delete;
    DiagnosticText& operator=(const DiagnosticText&) = delete;
    ~DiagnosticText() { Flush(); }

    void Add(const char* tag, const char* line, size_t n) {
        if (!text_.empty() && text_.size() + n + 8 > kTraceLineRoom) Flush();
        text_ += text_.empty() ? "curl " : " | ";
        text_.append(tag).append(" ").append(line, n);
    }

    void Flush() {
        if (!text_.empty()) DebugTrace("%s\n", text_.c_str());
        text_.clear();
    }

private:
    // A trace line holds 1023 characters; a longer one is cut.
    static const size_t kTraceLineRoom = 1000;
    std::string text_;
};

int DiagnosticCallback(CURL*, curl_infotype type, char* data, size_t size, void* text) {
    const char* tag = type == CURLINFO_TEXT ? "*" : type == CURLINFO_HEADER_IN ? "<" : type == CURLINFO_HEADER_OUT ? ">"
                                                                                                                   : nullptr;
    if (!tag) return 0;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n') ++end;
        size_t stop = end;
        if (stop > start && data[stop - 1] == '\r') --stop;
        if (stop > start) static_cast<DiagnosticText*>(text)->Add(tag, data + start, stop - start);
        start = end + 1;
    }
    return 0;
}

// No larger than the file needs: a buffer of the large sizes is a fresh mapping of memory from the
// system, whose cost every small file would pay.
long SizedBuffer(const TransferLimits& l, long largest) {
    const int64_t need = MostBytes(l) + 1;
    return static_cast<long>(std::max<int64_t>(kSmallestBuffer, std::min<int64_t>(need, largest)));
}

bool SetOptions(CURL* curl, const TransferRequest& request, Receiver& receiver, RedirectGuard& guard,
                curl_slist* headers, DiagnosticText* diagnostics) {
    const TransferLimits& l = request.limits;
    std::string range;
    if (receiver.Kept() > 0) range = Figure(receiver.Kept()) + "-";
    return SetMirrorRequestOptions(curl, request.url, guard) &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(l.deadlineMs > 0 ? l.deadlineMs : 0)) ==
               CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, SizedBuffer(l, BandwidthBudget::Shared().ReceiveChunk(kReceiveBuffer))) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERDATA, &receiver) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, BodyCallback) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &receiver) == CURLE_OK &&
           (range.empty() || curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str()) == CURLE_OK) &&
           (!headers || curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK) &&
           curl_easy_setopt(curl, CURLOPT_VERBOSE, diagnostics ? 1L : 0L) == CURLE_OK &&
           (!diagnostics || (curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DiagnosticCallback) == CURLE_OK &&
                             curl_easy_setopt(curl, CURLOPT_DEBUGDATA, diagnostics) == CURLE_OK));
}

// Opens the destination: continued after its bytes (which the digests are fed first) or new.
bool OpenDestination(const TransferRequest& request, DestinationFile& file, int64_t& kept) {
    kept = 0;
    std::wstring path;
    if (request.destination.empty() || !Utf8ToWidePath(request.destination, path)) return false;
    for (DigestSink* sink : request.digests) sink->Restart();
    if (request.resume && file.OpenExisting(path)) {
        static const size_t kChunk = 1 << 20;
        std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[kChunk]);
        int64_t got = 0;
        while (chunk && (got = file.Read(chunk.get(), kChunk)) > 0) {
            for (DigestSink* sink : request.digests) sink->Feed(chunk.get(), static_cast<size_t>(got));
            kept += got;
        }
        // What cannot be continued (unreadable, or already as long as the file may be) starts over.
        if (!chunk || got < 0 || kept >= MostBytes(request.limits) || file.Size() != kept) {
            kept = 0;
            for (DigestSink* sink : request.digests) sink->Restart();
            return file.Empty();
        }
        return true;
    }
    return file.Create(path);
}

}  // namespace

bool SetMirrorRequestOptions(CURL* curl, const std::string& url, RedirectGuard& guard) {
    CURLSH* share = ConnectionShare::Handle();
    if (StartsWithNoCase(url, "https://")) {
        static std::once_flag told;
        std::call_once(told, [] {
            DebugTrace("Transfer certificate revocation is checked where its server can be reached (best effort)\n");
        });
    }
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
           // A server's answer must not send us to file:, ftp: or anything but the web.
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           guard.Attach(curl) &&
           SetProxyOptions(curl, url) &&
           // Through a proxy, the proxy's "200 Connection established" would otherwise reach the
           // header callbacks as if it were the mirror's answer to a range.
           curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, kTlsOptions) == CURLE_OK &&
           (!share || curl_easy_setopt(curl, CURLOPT_SHARE, share) == CURLE_OK) &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds) == CURLE_OK;
}

int64_t MostBytes(const TransferLimits& l) {
    return l.expectedSize >= 0 && l.expectedSize < l.maxBytes ? l.expectedSize : l.maxBytes;
}

TransferLimits MirrorListLimits() {
    TransferLimits l;
    l.maxBytes = kMirrorListCap;
    l.deadlineMs = kMirrorListDeadlineSeconds * 1000;
    return l;
}

TransferLimits ManifestLimits() {
    TransferLimits l;
    l.maxBytes = kManifestCap;
    l.deadlineMs = kManifestDeadlineSeconds * 1000;
    return l;
}

TransferLimits InstallerLimits() {
    TransferLimits l;
    l.maxBytes = kInstallerCap;
    return l;
}

TransferLimits GameFileLimits(int64_t len) {
    TransferLimits l;
    l.maxBytes = len >= 0 ? len : kUnknownSizeFileCap;
    l.expectedSize = len >= 0 ? len : -1;
    return l;
}

void SetTransferDiagnostics(bool on) { g_diagnostics = on; }

TransferOutcome Transfer(const TransferRequest& request) {
    TransferOutcome outcome;
    CurlEasy curl(curl_easy_init());
    if (!curl) {
        outcome.reason = "no transfer handle";
        return outcome;
    }
    int64_t kept = 0;
    DestinationFile file(static_cast<size_t>(SizedBuffer(request.limits, kFileGather)));
    if (!OpenDestination(request, file, kept)) {
        outcome.reason = "cannot create the file";
        DebugTrace("Transfer %s: %s\n", request.url.c_str(), outcome.reason.c_str());
        return outcome;
    }
    Receiver receiver(request, file, kept);
    CurlHeaders headers;
    if (kept > 0 && !request.validator.empty())
        headers.reset(curl_slist_append(nullptr, ("If-Range: " + request.validator).c_str()));
    DiagnosticText diagnostics;
    RedirectGuard guard;
    CURLcode result = CURLE_FAILED_INIT;
    if (SetOptions(curl.get(), request, receiver, guard, headers.get(), g_diagnostics.load() ? &diagnostics : nullptr))
        result = curl_easy_perform(curl.get());
    // Closing the handle may still report lines, which belong before the flush.
    curl.reset();
    headers.reset();
    diagnostics.Flush();

    bool ok = result == CURLE_OK;
    if (!ok && !guard.Refusal().empty()) receiver.Stop(guard.Refusal(), Receiver::Fault::kMirror);
    if (!ok) {
        // The library's own verdict (stands only when no callback stopped first): a broken or timed-out
        // connection, too many redirects, a length past the bound, a body shorter than announced.
        const bool local = result == CURLE_FAILED_INIT || result == CURLE_OUT_OF_MEMORY;
        receiver.Stop(curl_easy_strerror(result), local ? Receiver::Fault::kLocal : Receiver::Fault::kMirror);
    }
    if (ok && receiver.Status() != 200 && receiver.Status() != 206)
        ok = receiver.Stop("answered " + Figure(receiver.Status()), Receiver::Fault::kMirror);
    const int64_t size = receiver.Kept() + receiver.Received();
    const int64_t expected = request.limits.expectedSize;
    if (ok && expected >= 0 && size != expected)
        ok = receiver.Stop("ended after " + Figure(size) + " of " + Figure(expected) + " bytes", Receiver::Fault::kMirror);
    if (!file.Close() && ok)  // the last gathered bytes may not have reached the disk
        ok = receiver.Stop("cannot write the file", Receiver::Fault::kLocal);

    outcome.ok = ok;
    outcome.status = receiver.Status();
    outcome.size = size;
    outcome.received = receiver.Received();
    outcome.kept = receiver.Kept();
    outcome.validator = receiver.Validator();
    if (!ok) {
        outcome.mirrorFault = receiver.MirrorFault();
        outcome.reason = receiver.Reason() + ProxyNote(request.url);
        outcome.resumable = receiver.Resumable(request.validator);
        DebugTrace("Transfer %s: %s (HTTP %ld, %lld bytes received, %lld kept)\n", request.url.c_str(),
                   outcome.reason.c_str(), outcome.status, static_cast<long long>(outcome.received),
                   static_cast<long long>(outcome.kept));
    }
    return outcome;
}
