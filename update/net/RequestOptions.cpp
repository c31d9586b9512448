#include "RequestOptions.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "BandwidthBudget.h"
#include "DebugTrace.h"
#include "HttpFields.h"
#include "SystemProxy.h"
#include "TransferDiagnostics.h"
#include "TransferReceiver.h"

namespace {

// Later libcurl versions stop at 30 redirects by default; a loop must end as a failure.
const long kMaxRedirects = 30;
// Every receive is a trip through the system layer: few large ones keep a loopback transfer near
// disk speed.
const long kReceiveBuffer = 512 * 1024;
const long kSmallestBuffer = 16 * 1024;
const long kConnectTimeoutMs = 5000;
// A connection that goes quiet altogether is given up long before the floor's window ends.
const long kStallBytesPerSecond = 1;
const long kStallSeconds = 5;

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

// What every request to a mirror carries, whatever it fetches.
bool SetMirrorOptions(CURL* curl, const std::string& url, RedirectGuard& guard) {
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

}  // namespace

int64_t BodyRoom(const TransferRequest& request) {
    if (KindOf(request) == TransferKind::kRange) return static_cast<int64_t>(request.range.length);
    return MostBytes(request.limits);
}

long SizedBuffer(const TransferRequest& request, long largest) {
    const int64_t need = BodyRoom(request) + 1;
    return static_cast<long>(std::max<int64_t>(kSmallestBuffer, std::min<int64_t>(need, largest)));
}

std::string RangeAsked(const TransferRequest& request, int64_t kept) {
    if (KindOf(request) == TransferKind::kRange)
        return std::to_string(static_cast<unsigned long long>(request.range.offset)) + "-" +
               std::to_string(static_cast<unsigned long long>(request.range.offset + request.range.length - 1));
    return kept > 0 ? std::to_string(static_cast<long long>(kept)) + "-" : std::string();
}

bool SetRequestOptions(CURL* curl, const TransferRequest& request, Receiver& receiver, RedirectGuard& guard,
                       curl_slist* headers, DiagnosticText* diagnostics) {
    const TransferLimits& l = request.limits;
    const std::string range = RangeAsked(request, receiver.Kept());
    // A kept handle still holds the options of its previous request.
    curl_easy_reset(curl);
    return SetMirrorOptions(curl, request.url, guard) &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(l.deadlineMs > 0 ? l.deadlineMs : 0)) ==
               CURLE_OK &&
           // Under a cap, smaller reads: the bytes come smoothly instead of in long bursts.
           curl_easy_setopt(curl, CURLOPT_BUFFERSIZE,
                            SizedBuffer(request, BandwidthBudget::Shared().ReceiveChunk(kReceiveBuffer))) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Receiver::OnHeader) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERDATA, &receiver) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Receiver::OnBody) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Receiver::OnProgress) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &receiver) == CURLE_OK &&
           (range.empty() || curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str()) == CURLE_OK) &&
           (!headers || curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK) &&
           SetDiagnosticOptions(curl, diagnostics);
}
