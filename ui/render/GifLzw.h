// The variable-length LZW code stream of one GIF image, read from its chain of data sub-blocks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace SkinUI {

// Receives the colour indices of an image in stream order; false once it wants no more.
class IGifIndexSink {
public:
    virtual bool Put(unsigned char index) = 0;

protected:
    ~IGifIndexSink() = default;
};

// Decodes the sub-blocks that start at `pos` (just after the minimum code size byte) with codes of
// `minCodeSize` + 1 bits and more. Stops quietly at the end code, at the end of the data, at an
// invalid code or when the sink is full: a damaged image shows what came before the damage.
void DecodeGifLzw(const unsigned char* data, size_t size, size_t pos, int minCodeSize, IGifIndexSink& sink);

}  // namespace SkinUI
