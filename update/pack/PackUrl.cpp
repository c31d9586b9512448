/*
 * The mirror with slashes and one trailing slash, then the encoded pack name; an empty mirror adds
 * no slash.
 */
#include "PackUrl.h"

#include "FileUtils.h"
#include "MirrorUrl.h"

std::string PackUrl(const std::string& mirror, const std::string& pack) {
    std::string url = ReplaceAll(mirror, "\\", "/");
    if (!url.empty() && url.back() != '/') url += '/';
    return url + EncodeRemoteName(pack);
}
