// Picture files made byte by byte, for cases no drawing tool writes: headers that declare more than
// the file holds, and GIF block structures that are malformed on purpose.
#pragma once
#include <cstdint>
#include <vector>

namespace testpictures {

inline void Le16(std::vector<unsigned char>& out, unsigned value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

inline void Le32(std::vector<unsigned char>& out, uint32_t value) {
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

// A 62-byte 1-bit BMP that declares width x height and holds no pixel rows at all.
inline std::vector<unsigned char> BmpHeaderOnly(int width, int height) {
    std::vector<unsigned char> bmp = {'B', 'M'};
    Le32(bmp, 62);
    Le32(bmp, 0);
    Le32(bmp, 62);  // pixel rows would start right after the two-colour table
    Le32(bmp, 40);
    Le32(bmp, static_cast<uint32_t>(width));
    Le32(bmp, static_cast<uint32_t>(height));
    Le16(bmp, 1);
    Le16(bmp, 1);
    for (int i = 0; i < 6; ++i) Le32(bmp, 0);
    Le32(bmp, 0);
    Le32(bmp, 0x00FFFFFF);
    return bmp;
}

// The header and logical screen of a GIF with a two-colour global table (black, white).
inline std::vector<unsigned char> GifScreen(int width, int height) {
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a'};
    Le16(gif, static_cast<unsigned>(width));
    Le16(gif, static_cast<unsigned>(height));
    for (unsigned char byte : {0x80, 0, 0, 0, 0, 0, 255, 255, 255}) gif.push_back(byte);
    return gif;
}

// An image block of one white pixel at 0,0: LZW clear, index 1, end.
inline void GifPixel(std::vector<unsigned char>& gif) {
    for (unsigned char byte : {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x4C, 0x01, 0x00}) gif.push_back(byte);
}

// A graphic control extension whose block says it is `size` bytes long (4 is the only size the
// format allows), then one image pixel hidden in what follows: read as the extension's sub-blocks it
// is data, read as blocks after skipping `size` bytes it is an image. 45 bytes per hidden image.
inline void GifHiddenPixels(std::vector<unsigned char>& gif, unsigned char size, int images) {
    gif.push_back(0x21);
    gif.push_back(0xF9);
    gif.push_back(size);
    for (int i = 0; i < size; ++i) gif.push_back(0);
    for (int i = 0; i < images; ++i) {
        GifPixel(gif);  // 15 bytes; the first, 0x2C, is also a sub-block length of 44
        gif.back() = 29;  // the image's data goes on with one more sub-block of 29 bytes
        gif.insert(gif.end(), 29, 0);
        gif.push_back(0);
    }
    gif.push_back(0);
}

}  // namespace testpictures
