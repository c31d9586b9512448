/*
 * Fetches one URL into one file: the address gets a per-second query, the shared Transfer writes
 * the body into the partial file beside the destination, and only a successful transfer followed
 * by a successful rename puts that file in the destination's place. The overload without limits
 * passes InstallerLimits on to the full one. Both return 0 or 1, and a failed rename counts as a
 * failed download.
 */
#include "HttpDownload.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

#include "ScratchNames.h"
#include "Utf8Path.h"

std::string BuildDownloadUrl(const std::string& baseUrl, const std::string& relativePath, int32_t unixSeconds) {
    std::string url = baseUrl;
    if (!url.empty() && url.back() != '/') url += '/';
    url += relativePath;
    char query[16];
    // Sixteen bytes hold "?" plus the longest 32-bit value, "-2147483648", plus the terminator.
    snprintf(query, sizeof query, "?%d", static_cast<int>(unixSeconds));
    return url + query;
}

int HttpDownload(const std::string& baseUrl, const std::string& relativePath, const std::string& destinationPath,
                 DownloadProgressCallback progress, int64_t* contentLength) {
    return HttpDownload(baseUrl, relativePath, destinationPath, progress, contentLength, InstallerLimits());
}

int HttpDownload(const std::string& baseUrl, const std::string& relativePath, const std::string& destinationPath,
                 DownloadProgressCallback progress, int64_t* contentLength, const TransferLimits& limits) {
    // The body goes to a file beside the destination, which is replaced only by a complete
    // transfer: a failed attempt never costs the good copy already on disk.
    const std::string partialPath = PartialPath(destinationPath);
    std::wstring destination, partial;
    // Both wide paths are made before any request, so a path that cannot be converted fails
    // without network traffic.
    if (destinationPath.empty() || !Utf8ToWidePath(destinationPath, destination) ||
        !Utf8ToWidePath(partialPath, partial))
        return 1;
    TransferRequest request;
    request.url = BuildDownloadUrl(baseUrl, relativePath, static_cast<int32_t>(time(nullptr)));
    request.destination = partialPath;
    request.limits = limits;
    request.progress = progress;
    const TransferOutcome outcome = Transfer(request);
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite the old destination.
    const bool ok = outcome.ok && MoveFileExW(partial.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) {
        // The partial file is removed on either failure, so no half-written body is left beside
        // the untouched destination.
        DeleteFileW(partial.c_str());
        return 1;
    }
    // The size is written only on success; on failure the caller's value stays as it was.
    if (contentLength) *contentLength = outcome.size;
    return 0;
}
