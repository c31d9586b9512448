// One HTTP(S) GET into one local file, with progress reports; blocks the calling thread.
#pragma once
#include <cstdint>
#include <string>

// name is always "", status always 0 (running); the end of a transfer is known from the result.
typedef void (*DownloadProgressCallback)(const char* name, int64_t currentLen, int64_t totalLen, int status);

// Fetches baseUrl + relativePath into destinationPath (UTF-8). Returns 0 on success, 1 on any failure.
// The destination is replaced only by a complete transfer; on failure it is left as it was.
// contentLength (may be null) receives the body size on success.
int HttpDownload(const std::string& baseUrl, const std::string& relativePath, const std::string& destinationPath,
                 DownloadProgressCallback progress, int64_t* contentLength);

// baseUrl, one '/' if it does not already end in one (an empty base stays empty), relativePath as given,
// then "?" and the seconds: every request carries its own query so that caches never answer it.
std::string BuildDownloadUrl(const std::string& baseUrl, const std::string& relativePath, int32_t unixSeconds);
