// One HTTP(S) GET into one local file, with progress reports; blocks the calling thread.
#pragma once
#include <cstdint>
#include <string>
#include "Transfer.h"

// Fetches baseUrl + relativePath into destinationPath (UTF-8). Returns 0 on success, 1 on any failure.
// The destination is replaced only by a complete transfer; on failure it is left as it was.
// contentLength (may be null) receives the body size on success. Without limits the body is bounded
// like the largest download there is, the installer.
int HttpDownload(const std::string& baseUrl, const std::string& relativePath, const std::string& destinationPath,
                 DownloadProgressCallback progress, int64_t* contentLength);
int HttpDownload(const std::string& baseUrl, const std::string& relativePath, const std::string& destinationPath,
                 DownloadProgressCallback progress, int64_t* contentLength, const TransferLimits& limits);

// baseUrl, one '/' if it does not already end in one (an empty base stays empty), relativePath as given,
// then "?" and the seconds: every request carries its own query so that caches never answer it.
std::string BuildDownloadUrl(const std::string& baseUrl, const std::string& relativePath, int32_t unixSeconds);
