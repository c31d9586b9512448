// SHA-256 fed in pieces, so a file can be digested while its bytes pass by.
#pragma once
#include <cstddef>
#include <string>

#include <sodium/crypto_hash_sha256.h>

class Sha256Stream {
public:
    Sha256Stream();
    void Update(const void* data, size_t size);
    // 64 lower-case hexadecimal digits; the stream is spent afterwards.
    std::string HexDigest();

private:
    crypto_hash_sha256_state state_;
};

// The digest of a whole file (UTF-8 path), or empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// True for 64 hexadecimal digits naming the same digest as actual (either case: both name one digest).
bool SameSha256(const std::string& expected, const std::string& actual);

// True for exactly 64 hexadecimal digits.
bool IsSha256Text(const std::string& text);
