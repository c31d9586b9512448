// Ed25519 signatures in the minisign file format: public keys, signature files, and checking a file
// against them. Only minisign's "ED" form is understood, over the file's BLAKE2b-512 digest. The older
// "Ed" form signs the bytes themselves, and neither signature covers the two algorithm bytes: a digest
// signature relabelled "Ed" would vouch for the 64-byte file that holds the digest. The publisher
// never writes "Ed".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ReleaseKey {
    uint8_t id[8];
    uint8_t key[32];
};

// The base64 line of a minisign public key ("RW..."), alone or as the whole two-line key file.
bool ParseReleaseKey(const std::string& text, ReleaseKey& key);
// Keys separated by blanks, commas or line ends; false (and no keys) when any one is malformed.
bool ParseReleaseKeyList(const std::string& text, std::vector<ReleaseKey>& keys);

struct MinisignSignature {
    uint8_t keyId[8] = {};
    uint8_t signature[64] = {};
    std::string trustedComment;  // after "trusted comment: "
    uint8_t globalSignature[64] = {};  // over signature + trustedComment
};

// The four lines of a ".minisig" file (untrusted comment, signature, trusted comment, global signature).
bool ParseMinisignSignature(const std::string& text, MinisignSignature& signature);

enum class SignatureCheck { Valid, Malformed, UnknownKey, Unreadable, BadSignature, BadTrustedComment };
const char* SignatureCheckText(SignatureCheck check);

// Checks only the trusted comment against the key the signature names (one of keys): what the
// signature promises about a file can be read before the file is fetched. On Valid, trustedComment
// receives the signed comment.
SignatureCheck VerifySignedComment(const std::string& signatureText, const std::vector<ReleaseKey>& keys,
                                   std::string& trustedComment);

// Checks the file's exact bytes (UTF-8 path) and the trusted comment against the key the signature names,
// which must be one of keys. On Valid, trustedComment receives the signed comment.
SignatureCheck VerifyFileSignature(const std::string& filePath, const std::string& signatureText,
                                   const std::vector<ReleaseKey>& keys, std::string& trustedComment);
// The same over bytes already in memory: what was checked is what the caller goes on to use.
SignatureCheck VerifySignature(const std::string& bytes, const std::string& signatureText,
                               const std::vector<ReleaseKey>& keys, std::string& trustedComment);

// A signature file is a few hundred bytes; anything much larger is not one.
constexpr size_t kMaxSignatureFileBytes = 4096;
