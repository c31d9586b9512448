// What the tests of both patch kinds share: random files, a sink that keeps what it was fed, and the
// bytes of in-memory files as text.
#pragma once
#include <random>
#include <string>

#include "DigestSink.h"
#include "memory_byte_file.h"

inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(random() & 0xff);
    return s;
}

// Keeps what it is fed, to compare with what was written.
class RecordingSink : public DigestSink {
public:
    void Restart() override { fed.clear(); }
    void Feed(const unsigned char* data, size_t size) override { fed.append(reinterpret_cast<const char*>(data), size); }
    std::string fed;
};

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Outcome of applying a patch in memory.
struct Applied {
    bool ok;
    std::string error;
    std::string written;
    std::string fed;
};
