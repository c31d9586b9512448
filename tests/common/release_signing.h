// Release signatures for the tests: keys that minisign made (its -G -W key files, unencrypted) read
// back and used to sign test files in minisign's format, so a test can sign whatever it serves.
#pragma once
#include <windows.h>
#include <sodium.h>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ReleaseSignature.h"
#include "test_env.h"

namespace signtest {

// The folder the release key fixture made (a Windows path), from the build.
inline std::string KeyDir() {
    std::string dir = KORVANE_RELEASE_KEYS_DIR;
    for (char& c : dir)
        if (c == '/') c = '\\';
    return dir;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline std::string Base64(const uint8_t* data, size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&out[0], out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(strlen(out.c_str()));
    return out;
}

// The second line of a key file.
inline std::string SecondLine(const std::string& text) {
    size_t start = text.find('\n');
    if (start == std::string::npos) return std::string();
    size_t end = text.find_first_of("\r\n", start + 1);
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

struct SigningKey {
    uint8_t id[8] = {};
    uint8_t secret[64] = {};
    std::string publicLine;  // "RW...", as a build's key setting takes it
    bool ok = false;

    // name: "first" or "second", the key pairs the fixture made.
    explicit SigningKey(const std::string& name) {
        publicLine = SecondLine(ReadText(KeyDir() + "\\" + name + ".pub"));
        const std::string line = SecondLine(ReadText(KeyDir() + "\\" + name + ".key"));
        // "Ed", no key derivation, "B2", salt, two limits, then key id, secret key and checksum.
        uint8_t raw[2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32];
        size_t got = 0;
        ok = sodium_init() >= 0 &&
             sodium_base642bin(raw, sizeof raw, line.data(), line.size(), nullptr, &got, nullptr,
                               sodium_base64_VARIANT_ORIGINAL) == 0 &&
             got == sizeof raw && raw[2] == 0 && raw[3] == 0 && !publicLine.empty();
        if (!ok) return;
        memcpy(id, raw + 54, sizeof id);
        memcpy(secret, raw + 62, sizeof secret);
    }

    // A ".minisig" text for bytes: the digest form by default, the older whole-message form on request.
    std::string Sign(const std::string& bytes, const std::string& trustedComment, bool prehashed = true) const {
        uint8_t digest[crypto_generichash_BYTES_MAX];
        const uint8_t* message = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t messageSize = bytes.size();
        if (prehashed) {
            crypto_generichash(digest, sizeof digest, message, messageSize, nullptr, 0);
            message = digest;
            messageSize = sizeof digest;
        }
        uint8_t head[2 + 8 + 64] = {'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
        memcpy(head + 2, id, sizeof id);
        crypto_sign_detached(head + 10, nullptr, message, messageSize, secret);
        std::string global(reinterpret_cast<const char*>(head + 10), 64);
        global += trustedComment;
        uint8_t globalSignature[64];
        crypto_sign_detached(globalSignature, nullptr, reinterpret_cast<const uint8_t*>(global.data()), global.size(),
                             secret);
        return "untrusted comment: test signature\n" + Base64(head, sizeof head) + "\ntrusted comment: " +
               trustedComment + "\n" + Base64(globalSignature, sizeof globalSignature) + "\n";
    }
};

// The signature text with its second algorithm byte set to form ('D': digest form, 'd': whole-file
// form); neither signature covers it. Empty when the text is not a signature.
inline std::string Relabel(const std::string& signature, char form) {
    const size_t start = signature.find('\n') + 1, end = signature.find('\n', start);
    if (start == 0 || end == std::string::npos) return std::string();
    const std::string line = signature.substr(start, end - start);
    uint8_t raw[2 + 8 + 64];
    size_t got = 0;
    if (sodium_base642bin(raw, sizeof raw, line.data(), line.size(), nullptr, &got, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 || got != sizeof raw)
        return std::string();
    raw[1] = static_cast<uint8_t>(form);
    return signature.substr(0, start) + Base64(raw, sizeof raw) + signature.substr(end);
}

// The public half, as the updater takes it.
inline ReleaseKey KeyOf(const SigningKey& signer) {
    ReleaseKey key = {};
    ParseReleaseKey(signer.publicLine, key);
    return key;
}

}  // namespace signtest
