/*
 * Turns manifest names and mirror addresses into request URLs, and builds the manifest's query
 * with a minute stamp.
 */
#include "MirrorUrl.h"

#include <cstdio>

#include "FileUtils.h"
#include "HttpDownload.h"

std::string EncodeRemoteName(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Three bytes per input byte is the most a %XX escape can need.
    out.reserve(name.size() * 3);
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == '\\' || b == '/') {
            out += '/';
        } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
                   b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            // The high then the low nibble, in upper-case hex: a blank, 0x20, becomes "%20".
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string MirrorFileUrl(const std::string& mirror, const std::string& name, int32_t unixSeconds) {
    // The mirror's backslashes become slashes before BuildDownloadUrl decides whether a separating
    // "/" is still needed.
    return BuildDownloadUrl(ReplaceAll(mirror, "\\", "/"), EncodeRemoteName(name), unixSeconds);
}

std::string ManifestQuery(time_t now) {
    char stamp[64] = "";
    struct tm local;
    // If localtime_s fails, stamp stays empty and the query ends in "time=".
    if (localtime_s(&local, &now) == 0) strftime(stamp, sizeof stamp, "%Y%m%d%H%M", &local);
    char query[128];
    snprintf(query, sizeof query, "gameFiles.txt?time=%s", stamp);
    return query;
}
