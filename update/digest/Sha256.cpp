#include "Sha256.h"

#include <sodium/core.h>
#include <sodium/utils.h>

#include <cctype>
#include <vector>

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "ReadOnlyFile.h"

namespace {

const DWORD kChunk = 1 << 20;

}  // namespace

Sha256Stream::Sha256Stream() {
    // Picks the fastest code for this processor; safe from every thread, any number of times. The
    // portable code it falls back to gives the same digests, so its result does not matter here.
    if (sodium_init() < 0) {
    }
    crypto_hash_sha256_init(&state_);
}

void Sha256Stream::Update(const void* data, size_t size) {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

std::string Sha256OfFile(const std::string& path) {
    ReadOnlyFile file(path);
    if (!file.IsOpen()) return std::string();
    Sha256Stream digest;
    std::vector<unsigned char> buffer(kChunk);
    DWORD got = 0;
    do {
        if (!file.Read(buffer.data(), kChunk, got)) return std::string();
        digest.Update(buffer.data(), got);
    } while (got > 0);
    return digest.HexDigest();
}

std::string Sha256Stream::HexDigest() {
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, hash);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

bool IsSha256Text(const std::string& text) {
    if (text.size() != crypto_hash_sha256_BYTES * 2) return false;
    for (char c : text)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool SameSha256(const std::string& expected, const std::string& actual) {
    return IsSha256Text(expected) && SameHexDigest(expected, actual);
}
