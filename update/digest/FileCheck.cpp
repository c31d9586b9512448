#include "FileCheck.h"

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "Sha256.h"

std::string DigestMismatch(const ExpectedFile& expected, int64_t size, Md5Sink& md5, const Sha256Sink& sha256) {
    if (expected.len >= 0 && size != expected.len)
        return "size " + std::to_string(static_cast<long long>(size)) + ", expected " +
               std::to_string(static_cast<long long>(expected.len));
    if (!expected.md5.empty() && !SameHexDigest(expected.md5, md5.Hex())) return "digest differs from " + expected.md5;
    // MD5 only catches transport damage; the signed SHA-256 is what ties the file to the game team.
    if (!expected.sha256.empty() && !SameSha256(expected.sha256, sha256.Hex()))
        return "SHA-256 differs from " + expected.sha256;
    return std::string();
}

bool FileMatchesExpected(const ExpectedFile& expected, const std::string& path) {
    if (expected.len <= 0 || expected.md5.empty() || FileSize64(path) != expected.len) return false;
    Md5Digester md5;  // a context of its own, so download threads may check side by side
    if (!SameHexDigest(expected.md5, md5.OfFile(path))) return false;
    return expected.sha256.empty() || SameSha256(expected.sha256, Sha256OfFile(path));
}
