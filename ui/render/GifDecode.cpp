#include "render/GifDecode.h"

#include <cstring>

#include <stb/stb_image.h>

#include "render/ImageSource.h"

namespace SkinUI {
namespace {

int Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Skips a chain of data sub-blocks (length byte, bytes) ending with a zero length; false when the
// data ends first.
bool SkipSubBlocks(const unsigned char* data, size_t size, size_t& pos) {
    while (pos < size) {
        const size_t length = data[pos++];
        if (length == 0) return true;
        if (length > size - pos) return false;
        pos += length;
    }
    return false;
}

}  // namespace

bool ScanGif(const unsigned char* data, size_t size, int* width, int* height, int* frames) {
    if (!data || size < 13 || (memcmp(data, "GIF87a", 6) != 0 && memcmp(data, "GIF89a", 6) != 0)) return false;
    *width = Le16(data + 6);
    *height = Le16(data + 8);
    *frames = 0;
    size_t pos = 13;
    if (data[10] & 0x80) pos += 3u << ((data[10] & 7) + 1);
    while (pos < size) {
        const unsigned char block = data[pos++];
        if (block == 0x3B) break;
        if (block == 0x21) {
            if (pos >= size) break;
            ++pos;  // extension label
            if (!SkipSubBlocks(data, size, pos)) break;
        } else if (block == 0x2C) {
            if (size - pos < 9) break;
            const unsigned char flags = data[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
            if (pos >= size) break;
            ++pos;  // LZW minimum code size
            ++*frames;
            if (!SkipSubBlocks(data, size, pos)) break;
        } else {
            break;
        }
    }
    return true;
}

bool DecodeGif(const unsigned char* data, size_t size, TGifFrames& out) {
    FreeGifFrames(out);
    int width = 0, height = 0, count = 0;
    if (!ScanGif(data, size, &width, &height, &count) || size > 0x7FFFFFFF) return false;
    if (width <= 0 || height <= 0 || count <= 0 || count > kMaxGifFrames) return false;
    if (static_cast<unsigned long long>(width) * height * 4 * count > kMaxGifPixelBytes) return false;

    int* delays = nullptr;
    int w = 0, h = 0, z = 0, components = 0;
    unsigned char* pixels =
        stbi_load_gif_from_memory(data, static_cast<int>(size), &delays, &w, &h, &z, &components, 4);
    if (!pixels) return false;
    bool ok = w > 0 && h > 0 && z > 0 && static_cast<unsigned long long>(w) * h * 4 * z <= kMaxGifPixelBytes;
    const size_t frameBytes = ok ? static_cast<size_t>(w) * h * 4 : 0;
    for (int i = 0; ok && i < z; ++i) {
        bool alpha = false;
        HBITMAP frame = CreatePremultipliedBitmap(pixels + frameBytes * i, w, h, 0, &alpha);
        if (!frame) {
            ok = false;
            break;
        }
        out.frames.push_back(frame);
        const int delay = delays ? delays[i] : 0;
        out.delays.push_back(delay < static_cast<int>(kGifShortDelayMs) ? kGifDefaultDelayMs : static_cast<UINT>(delay));
        out.alpha = out.alpha || alpha;
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    if (!ok) {
        FreeGifFrames(out);
        return false;
    }
    out.width = w;
    out.height = h;
    return true;
}

void FreeGifFrames(TGifFrames& frames) {
    for (HBITMAP frame : frames.frames) ::DeleteObject(frame);
    frames.frames.clear();
    frames.delays.clear();
    frames.width = frames.height = 0;
    frames.alpha = false;
}

}  // namespace SkinUI
