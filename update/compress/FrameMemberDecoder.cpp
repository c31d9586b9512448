/*
 * Passes a ZstdDecoder's unsigned byte output on as the char output a pack member's decoder hands
 * on.
 */
#include "FrameMemberDecoder.h"

bool FrameMemberDecoder::Feed(const char* data, size_t size, const Output& out) {
    return frames_.Feed(data, size, [&out](const unsigned char* d, size_t n) {
        return out(reinterpret_cast<const char*>(d), n);
    });
}
