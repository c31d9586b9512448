// zstd frames decoded while they arrive, bounded on both sides: no frame may ask for more window than
// a 32-bit process affords, and the output may not pass the file's size by a single byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZstdDecoder {
public:
    // Takes the decoded bytes in order; false stops the decoding (a fault of the taker's side).
    typedef std::function<bool(const unsigned char* data, size_t size)> Output;

    // what: the name of the bytes in the reasons given ("compressed copy", "frame").
    explicit ZstdDecoder(const std::string& what);
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // Starts afresh for a file of exactly len bytes. False when nothing can decode (Fault() says why).
    bool Start(int64_t len);
    // The next compressed bytes. False on a corrupt frame or one byte too many (Fault() says why), or
    // when out said no (OutputRefused()).
    bool Feed(const char* data, size_t size, const Output& out);
    // After the last byte: empty when the frames ended and made exactly len bytes, else why not.
    std::string Finish();

    int64_t Produced() const { return produced_; }
    const std::string& Fault() const { return fault_; }
    bool OutputRefused() const { return outputRefused_; }

private:
    bool Fail(const std::string& reason);

    struct Context;
    std::string what_;
    std::unique_ptr<Context> context_;
    std::vector<unsigned char> out_;
    int64_t len_ = 0;
    int64_t produced_ = 0;
    bool frameOpen_ = false;
    bool outputRefused_ = false;
    std::string fault_;
};
