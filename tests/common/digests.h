// MD5 and SHA-256 digests computed by the platform's own CryptoAPI, so fixtures do not take their
// expected digests from the code under test.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <string>

namespace testenv {

// Lower-case hex digest of the bytes; empty when the provider is unavailable.
inline std::string CryptoApiHex(ALG_ID algorithm, DWORD providerType, const std::string& bytes) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, providerType, CRYPT_VERIFYCONTEXT)) return std::string();
    std::string hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, algorithm, 0, 0, &hash)) {
        BYTE digest[64];
        DWORD size = sizeof digest;
        if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
            CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
            static const char kDigits[] = "0123456789abcdef";
            for (DWORD i = 0; i < size; ++i) {
                hex += kDigits[digest[i] >> 4];
                hex += kDigits[digest[i] & 15];
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}

inline std::string Md5Hex(const std::string& bytes) { return CryptoApiHex(CALG_MD5, PROV_RSA_FULL, bytes); }
inline std::string Sha256Hex(const std::string& bytes) { return CryptoApiHex(CALG_SHA_256, PROV_RSA_AES, bytes); }

}  // namespace testenv
