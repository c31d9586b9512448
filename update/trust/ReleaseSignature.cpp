/*
 * Parses minisign keys and signature files and checks the ED form: an Ed25519 signature over the
 * BLAKE2b-512 digest of the bytes, then the global signature over that signature followed by the
 * trusted comment. Every check first parses the text and finds the key by its 8-byte id. Both
 * digest checks share VerifyDigestWith and differ only in where the digest comes from; the
 * comment-only check skips the digest. Each returns the first failure in that order, and
 * trustedComment is set only on Valid.
 */
#include "ReleaseSignature.h"

#include <sodium/core.h>
#include <sodium/crypto_generichash_blake2b.h>
#include <sodium/crypto_sign_ed25519.h>
#include <sodium/utils.h>

#include <cstring>

#include "ReadOnlyFile.h"

namespace {

const char kUntrustedPrefix[] = "untrusted comment: ";
const char kTrustedPrefix[] = "trusted comment: ";
// minisign's own bound on a trusted comment.
const size_t kMaxTrustedComment = 1024;
// Files are digested in 1 MiB reads.
const DWORD kChunk = 1 << 20;

// Succeeds only when the text decodes to exactly size bytes and is consumed to its end; no
// characters are ignored, so spaces or trailing bytes fail, and a longer decoding does not fit in
// out.
bool DecodeBase64(const std::string& text, uint8_t* out, size_t size) {
    size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out, size, text.data(), text.size(), nullptr, &written, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return written == size && end == text.data() + text.size();
}

// Splits on LF and drops one trailing CR per line, so text ending in a line end gives no empty
// last line, while a blank line in the middle is kept as an empty one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// The first key with a matching id wins if ids repeat.
const ReleaseKey* FindKey(const std::vector<ReleaseKey>& keys, const uint8_t* id) {
    for (const ReleaseKey& key : keys)
        if (memcmp(key.id, id, sizeof key.id) == 0) return &key;
    return nullptr;
}

bool DigestFile(const std::string& path, uint8_t* digest) {
    ReadOnlyFile file(path);
    if (!file.IsOpen()) return false;
    crypto_generichash_blake2b_state state;
    crypto_generichash_blake2b_init(&state, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
    std::vector<uint8_t> buffer(kChunk);
    DWORD got = 0;
    do {
        // The loop ends on a read of zero bytes; a failed read abandons the digest.
        if (!file.Read(buffer.data(), kChunk, got)) return false;
        crypto_generichash_blake2b_update(&state, buffer.data(), got);
    } while (got > 0);
    return crypto_generichash_blake2b_final(&state, digest, crypto_generichash_blake2b_BYTES_MAX) == 0;
}

// The signed message of the digest form is the BLAKE2b-512 digest of the file's bytes.
bool SignedDigestValid(const MinisignSignature& sig, const ReleaseKey& key, const uint8_t* digest) {
    return crypto_sign_ed25519_verify_detached(sig.signature, digest, crypto_generichash_blake2b_BYTES_MAX,
                                               key.key) == 0;
}

bool CommentSignatureValid(const MinisignSignature& sig, const ReleaseKey& key) {
    std::vector<uint8_t> global(sig.signature, sig.signature + sizeof sig.signature);
    global.insert(global.end(), sig.trustedComment.begin(), sig.trustedComment.end());
    return crypto_sign_ed25519_verify_detached(sig.globalSignature, global.data(), global.size(), key.key) == 0;
}

// Parses the text and finds the key it names; Valid with key set, or why not.
SignatureCheck ReadSignature(const std::string& text, const std::vector<ReleaseKey>& keys, MinisignSignature& sig,
                             const ReleaseKey*& key) {
    // A libsodium initialisation failure is reported as Unreadable.
    if (sodium_init() < 0) return SignatureCheck::Unreadable;
    if (!ParseMinisignSignature(text, sig)) return SignatureCheck::Malformed;
    // key points into keys, so it stays valid only while that vector is unchanged.
    key = FindKey(keys, sig.keyId);
    return key ? SignatureCheck::Valid : SignatureCheck::UnknownKey;
}

}  // namespace

bool ParseReleaseKey(const std::string& text, ReleaseKey& key) {
    std::vector<std::string> lines = Lines(text);
    // The key file's first line is an untrusted comment; the key is the line after it.
    if (lines.size() == 2 && StartsWith(lines[0], kUntrustedPrefix)) lines.erase(lines.begin());
    if (lines.size() != 1) return false;
    uint8_t raw[2 + sizeof key.id + sizeof key.key];
    // 42 bytes: the two algorithm bytes Ed, the 8-byte id and the 32-byte key.
    if (!DecodeBase64(lines[0], raw, sizeof raw) || raw[0] != 'E' || raw[1] != 'd') return false;
    memcpy(key.id, raw + 2, sizeof key.id);
    memcpy(key.key, raw + 2 + sizeof key.id, sizeof key.key);
    return true;
}

bool ParseReleaseKeyList(const std::string& text, std::vector<ReleaseKey>& keys) {
    keys.clear();
    size_t at = 0;
    while (at < text.size()) {
        // Bare key lines only: the comment line of a whole key file would split into words that
        // each fail to parse, failing the list.
        const size_t end = text.find_first_of(" \t\r\n,", at);
        const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // Adjacent separators leave empty items, which are skipped.
        if (item.empty()) continue;
        ReleaseKey key;
        if (!ParseReleaseKey(item, key)) {
            keys.clear();
            return false;
        }
        keys.push_back(key);
    }
    return true;
}

bool ParseMinisignSignature(const std::string& text, MinisignSignature& signature) {
    // The size bound comes before any splitting.
    if (text.size() > kMaxSignatureFileBytes) return false;
    const std::vector<std::string> lines = Lines(text);
    // Exactly four lines are required; a trailing line end is allowed, since Lines adds no empty
    // line for it.
    if (lines.size() != 4 || !StartsWith(lines[0], kUntrustedPrefix) || !StartsWith(lines[2], kTrustedPrefix))
        return false;
    uint8_t raw[2 + sizeof signature.keyId + sizeof signature.signature];
    // 74 bytes: ED, the key id and the 64-byte signature over the digest.
    if (!DecodeBase64(lines[1], raw, sizeof raw) || raw[0] != 'E' || raw[1] != 'D') return false;
    memcpy(signature.keyId, raw + 2, sizeof signature.keyId);
    memcpy(signature.signature, raw + 2 + sizeof signature.keyId, sizeof signature.signature);
    signature.trustedComment = lines[2].substr(strlen(kTrustedPrefix));
    // Checked after the copy; a longer comment fails the whole parse.
    if (signature.trustedComment.size() > kMaxTrustedComment) return false;
    // The global signature must decode to exactly 64 bytes as well.
    return DecodeBase64(lines[3], signature.globalSignature, sizeof signature.globalSignature);
}

const char* SignatureCheckText(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::Valid: return "valid";
        case SignatureCheck::Malformed: return "not a signature file";
        case SignatureCheck::UnknownKey: return "signed by an unknown key";
        case SignatureCheck::Unreadable: return "file unreadable";
        case SignatureCheck::BadSignature: return "signature does not match the file";
        case SignatureCheck::BadTrustedComment: return "trusted comment altered";
    }
    return "?";
}

SignatureCheck VerifySignedComment(const std::string& signatureText, const std::vector<ReleaseKey>& keys,
                                   std::string& trustedComment) {
    MinisignSignature sig;
    const ReleaseKey* key = nullptr;
    const SignatureCheck read = ReadSignature(signatureText, keys, sig, key);
    if (read != SignatureCheck::Valid) return read;
    // Only the comment is checked: Valid here says nothing about any file's bytes.
    if (!CommentSignatureValid(sig, *key)) return SignatureCheck::BadTrustedComment;
    trustedComment = sig.trustedComment;
    return SignatureCheck::Valid;
}

namespace {

// The checks around the signed digest, which digestOf(digest) computes (false: the bytes are unreadable).
template <typename DigestOf>
SignatureCheck VerifyDigestWith(const std::string& signatureText, const std::vector<ReleaseKey>& keys,
                                std::string& trustedComment, DigestOf digestOf) {
    MinisignSignature sig;
    const ReleaseKey* key = nullptr;
    const SignatureCheck read = ReadSignature(signatureText, keys, sig, key);
    if (read != SignatureCheck::Valid) return read;
    uint8_t digest[crypto_generichash_blake2b_BYTES_MAX];
    // The bytes are digested only after the signature has parsed and its key has been found, so a
    // malformed or unknown signature reads no file.
    if (!digestOf(digest)) return SignatureCheck::Unreadable;
    // The digest signature is judged before the comment, so a file and comment that are both
    // altered report BadSignature.
    if (!SignedDigestValid(sig, *key, digest)) return SignatureCheck::BadSignature;
    if (!CommentSignatureValid(sig, *key)) return SignatureCheck::BadTrustedComment;
    trustedComment = sig.trustedComment;
    return SignatureCheck::Valid;
}

}  // namespace

SignatureCheck VerifyFileSignature(const std::string& filePath, const std::string& signatureText,
                                   const std::vector<ReleaseKey>& keys, std::string& trustedComment) {
    // The lambda holds filePath by reference; it runs before VerifyDigestWith returns.
    return VerifyDigestWith(signatureText, keys, trustedComment,
                            [&](uint8_t* digest) { return DigestFile(filePath, digest); });
}

SignatureCheck VerifySignature(const std::string& bytes, const std::string& signatureText,
                               const std::vector<ReleaseKey>& keys, std::string& trustedComment) {
    return VerifyDigestWith(signatureText, keys, trustedComment, [&](uint8_t* digest) {
        // Unkeyed BLAKE2b-512 of the bytes, the same digest DigestFile computes for a file.
        return crypto_generichash_blake2b(digest, crypto_generichash_blake2b_BYTES_MAX,
                                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                          nullptr, 0) == 0;
    });
}
