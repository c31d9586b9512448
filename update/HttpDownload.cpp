#include "HttpDownload.h"

#include <windows.h>
#include <curl/curl.h>

#include <cstdio>
#include <ctime>

#include "Utf8Path.h"

// Later libcurl versions stop at 30 redirects by default; a loop must end as a failure.
static const long kMaxRedirects = 30;
// Every receive and every file write is a trip through the system layer: few large ones keep a
// loopback transfer near disk speed.
static const long kReceiveBuffer = 512 * 1024;
static const size_t kFileBuffer = 4 * 1024 * 1024;

std::string BuildDownloadUrl(const std::string& baseUrl, const std::string& relativePath, int32_t unixSeconds) {
    std::string url = baseUrl;
    if (!url.empty() && url.back() != '/') url += '/';
    url += relativePath;
    char query[16];
    snprintf(query, sizeof query, "?%d", static_cast<int>(unixSeconds));
    return url + query;
}

static size_t WriteToFile(char* data, size_t size, size_t count, void* userdata) {
    FILE* file = static_cast<FILE*>(userdata);
    if (!file) return 0;
    return fwrite(data, size, count, file);
}

static uint64_t ByteCount(double value) {
    return value > 0 ? static_cast<uint64_t>(value) : 0;  // negative or NaN counts mean "unknown"
}

static int ReportProgress(void* userdata, double dltotal, double dlnow, double, double) {
    DownloadProgressCallback progress = reinterpret_cast<DownloadProgressCallback>(userdata);
    if (progress) progress("", static_cast<int64_t>(ByteCount(dlnow)), static_cast<int64_t>(ByteCount(dltotal)), 0);
    return 0;
}

// Options up to the point where the destination is opened.
static bool SetRequestOptions(CURL* curl, const std::string& url) {
    return curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
           // A server's answer must not send us to file:, ftp: or anything but the web.
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer) == CURLE_OK;
}

static bool SetTransferOptions(CURL* curl, FILE* file, DownloadProgressCallback progress) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return curl_easy_setopt(curl, CURLOPT_WRITEDATA, file) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, ReportProgress) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROGRESSDATA, reinterpret_cast<void*>(progress)) == CURLE_OK;
#pragma GCC diagnostic pop
}

// The body's size: the announced length, or what actually arrived when none was announced.
static bool QueryBodySize(CURL* curl, int64_t& size) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    double announced = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD, &announced) != CURLE_OK) return false;
    if (announced < 0) {
        double received = 0;
        if (curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD, &received) != CURLE_OK) return false;
        announced = received;
    }
#pragma GCC diagnostic pop
    size = static_cast<int64_t>(ByteCount(announced));
    return true;
}

static bool Transfer(CURL* curl, const std::string& url, FILE* file, DownloadProgressCallback progress,
                     int64_t& bodySize) {
    if (!SetRequestOptions(curl, url) || !SetTransferOptions(curl, file, progress)) return false;
    if (curl_easy_perform(curl) != CURLE_OK) return false;
    long status = 0;
    // An error page is not the file that was asked for.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status >= 400) return false;
    return QueryBodySize(curl, bodySize);
}

int HttpDownload(const std::string& baseUrl, const std::string& relativePath, const std::string& destinationPath,
                 DownloadProgressCallback progress, int64_t* contentLength) {
    CURL* curl = curl_easy_init();
    if (!curl) return 1;

    // The body goes to a file beside the destination, which is replaced only by a complete
    // transfer: a failed attempt never costs the good copy already on disk.
    std::wstring destination, partial;
    bool ok = Utf8ToWidePath(destinationPath, destination) && !destination.empty() &&
              Utf8ToWidePath(destinationPath + ".part", partial);
    FILE* file = ok ? _wfopen(partial.c_str(), L"wb+") : nullptr;
    if (file) setvbuf(file, nullptr, _IOFBF, kFileBuffer);
    int64_t bodySize = 0;
    ok = file && Transfer(curl, BuildDownloadUrl(baseUrl, relativePath, static_cast<int32_t>(time(nullptr))), file,
                          progress, bodySize);
    curl_easy_cleanup(curl);
    if (file && fclose(file) != 0) ok = false;  // the last buffered bytes may not have reached the disk
    if (ok) ok = MoveFileExW(partial.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (file && !ok) DeleteFileW(partial.c_str());
    if (!ok) return 1;
    if (contentLength) *contentLength = bodySize;
    return 0;
}
