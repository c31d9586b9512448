// MD5 digests computed by the platform's own CryptoAPI, so fixtures do not take their expected digests
// from the code under test.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <string>

namespace testenv {

// Lower-case hex digest of the bytes; empty when the provider is unavailable.
inline std::string Md5Hex(const std::string& bytes) {
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return std::string();
    std::string hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        BYTE digest[16];
        DWORD size = sizeof digest;
        if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
            CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) && size == sizeof digest) {
            static const char kDigits[] = "0123456789abcdef";
            for (BYTE b : digest) {
                hex += kDigits[b >> 4];
                hex += kDigits[b & 15];
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}

}  // namespace testenv
