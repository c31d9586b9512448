// Receivers of the bytes of a transfer as they are written, so a file's digests are known when its
// last byte arrives and checking it costs no second read.
#pragma once
#include <cstddef>
#include <string>
#include "Md5OfFile.h"
#include "Sha256.h"

class DigestSink {
public:
    virtual ~DigestSink() = default;
    // Forget what was fed: the transfer starts its file over.
    virtual void Restart() = 0;
    virtual void Feed(const unsigned char* data, size_t size) = 0;
};

// MD5 from the system library that Md5OfFile uses, with a context of its own, so several transfers
// may digest at once. Needs LoadMd5Provider to have succeeded.
class Md5Sink : public DigestSink {
public:
    Md5Sink() { Restart(); }
    void Restart() override;
    void Feed(const unsigned char* data, size_t size) override;
    // 32 lower-case hex digits of what was fed; empty when the system library is not loaded.
    std::string Hex();

private:
    MD5_CTX ctx_ = {};
    bool usable_ = false;
};

// SHA-256 of what was fed, for the signed per-file digests.
class Sha256Sink : public DigestSink {
public:
    void Restart() override { stream_ = Sha256Stream(); }
    void Feed(const unsigned char* data, size_t size) override { stream_.Update(data, size); }
    // 64 lower-case hex digits of what was fed.
    std::string Hex() const {
        Sha256Stream done = stream_;  // finishing spends the stream; a copy keeps Feed usable
        return done.HexDigest();
    }

private:
    Sha256Stream stream_;
};
