#include "Transfer.h"

#include <windows.h>
#include <curl/curl.h>

#include "DebugTrace.h"
#include "FileBody.h"
#include "RequestOptions.h"
#include "SystemProxy.h"
#include "TransferDiagnostics.h"
#include "TransferReceiver.h"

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

TransferKind KindOf(const TransferRequest& request) {
    if (request.range.length > 0) return TransferKind::kRange;
    return request.resume ? TransferKind::kResumedFile : TransferKind::kWholeFile;
}

namespace {

// The request on curl, its body into body after the kept bytes; the receiver's verdict.
TransferOutcome Perform(CURL* curl, const TransferRequest& request, BodySink& body, int64_t kept) {
    Receiver receiver(request, body, kept);
    CurlHeaders headers;
    if (kept > 0 && !request.validator.empty())
        headers.reset(curl_slist_append(nullptr, ("If-Range: " + request.validator).c_str()));
    // A delta asks for hundreds of ranges: their lines would push the rest of the run out of the log.
    const bool traced = TransferDiagnosticsOn() && KindOf(request) != TransferKind::kRange;
    DiagnosticText diagnostics;
    RedirectGuard guard;
    CURLcode result = CURLE_FAILED_INIT;
    if (SetRequestOptions(curl, request, receiver, guard, headers.get(), traced ? &diagnostics : nullptr))
        result = curl_easy_perform(curl);
    // The handle may outlive this call (a kept one): it must not point at the text any longer.
    SetDiagnosticOptions(curl, nullptr);
    diagnostics.Flush();

    bool ok = receiver.Ended(result, guard.Refusal());
    if (!body.Finish() && ok) ok = receiver.StopForBody();
    TransferOutcome outcome;
    outcome.ok = ok;
    outcome.diskFull = !ok && body.OutOfRoom();
    outcome.status = receiver.Status();
    outcome.size = receiver.Kept() + receiver.Received();
    outcome.received = receiver.Received();
    outcome.kept = receiver.Kept();
    outcome.validator = receiver.Validator();
    if (!ok) {
        outcome.mirrorFault = receiver.MirrorFault();
        outcome.reason = receiver.Reason() + ProxyNote(request.url);
        outcome.resumable = receiver.Resumable(request.validator);
        // A range's failure is told by whoever asked for it, with the cause it saw.
        if (KindOf(request) != TransferKind::kRange)
            DebugTrace("Transfer %s: %s (HTTP %ld, %lld bytes received, %lld kept)\n", request.url.c_str(),
                       outcome.reason.c_str(), outcome.status, static_cast<long long>(outcome.received),
                       static_cast<long long>(outcome.kept));
    }
    return outcome;
}

TransferOutcome NoRequest(const std::string& reason) {
    TransferOutcome outcome;
    outcome.reason = reason;
    return outcome;
}

// A range, or a whole file whose body is not the file itself (a compressed copy).
TransferOutcome TransferToBody(const TransferRequest& request, CURL* curl) {
    if (!request.body) return NoRequest("no body sink");
    return Perform(curl, request, *request.body, 0);
}

TransferOutcome TransferFile(const TransferRequest& request, CURL* curl) {
    FileBody file(request);
    int64_t kept = 0;
    if (!file.Open(kept)) {
        const TransferOutcome outcome = NoRequest("cannot create the file");
        DebugTrace("Transfer %s: %s\n", request.url.c_str(), outcome.reason.c_str());
        return outcome;
    }
    return Perform(curl, request, file, kept);
}

}  // namespace

TransferOutcome Transfer(const TransferRequest& request, TransferHandle& handle) {
    if (!handle.get()) return NoRequest("no transfer handle");
    const TransferKind kind = KindOf(request);
    return kind == TransferKind::kRange || (kind == TransferKind::kWholeFile && request.body)
               ? TransferToBody(request, handle.get())
               : TransferFile(request, handle.get());
}

TransferOutcome Transfer(const TransferRequest& request) {
    TransferHandle handle;
    return Transfer(request, handle);
}
