// GIF pictures read from memory: the block structure, LZW image data and the frames as they appear
// on the canvas one after another. Plain C++ without Windows, so the fuzzer can also run it natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SkinUI {

// Frames of a GIF larger than this in decoded pixels are refused: a skin picture never needs that,
// and a hostile file could otherwise ask for gigabytes.
const size_t kMaxGifPixelBytes = 32u << 20;
const int kMaxGifFrames = 1000;

// One image block with the graphic control that precedes it.
struct TGifImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    const unsigned char* palette = nullptr;  // RGB triples; null when the file has none for this image
    int paletteSize = 0;
    int disposal = 0;      // what becomes of the image's area before the next one: 2 cleared, 3 restored
    int transparent = -1;  // colour index that leaves the canvas as it is, or -1
    unsigned delayCs = 0;  // hundredths of a second
    size_t data = 0;       // offset of the LZW minimum code size byte
};

// Walks the blocks of a GIF. Counting frames and decoding them both walk with it, so the count
// taken before anything is allocated is exactly the number of frames decoded afterwards.
class CGifBlocks {
public:
    // False when the data is not a GIF.
    bool Start(const unsigned char* data, size_t size);
    // The next image; false at the trailer, where the file is cut off, at an unknown block and at a
    // malformed one. An image whose data is cut off still counts: it shows what it holds.
    bool Next(TGifImage& image);
    // A block the format does not allow was met: a graphic control of another size than 4 bytes
    // (readers disagree on what follows it) or an LZW code size outside 2..8.
    bool Malformed() const { return malformed_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    bool SkipSubBlocks();

    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ended_ = true;
    bool malformed_ = false;
    int width_ = 0;
    int height_ = 0;
    const unsigned char* globalPalette_ = nullptr;
    int globalPaletteSize_ = 0;
};

enum class GifOpen { Ok, NotGif, Refused };

// Composites the frames of a GIF in turn onto one RGBA canvas that starts transparent.
class CGifDecoder {
public:
    // Counts the frames and checks them against the limits before any pixel memory is taken:
    // Refused for a malformed file, an empty canvas, no frame, too many frames or pixels (the
    // screen's for every frame, and the image blocks' together, which bounds the decoding work).
    GifOpen Open(const unsigned char* data, size_t size);
    int Width() const { return blocks_.Width(); }
    int Height() const { return blocks_.Height(); }
    int FrameCount() const { return frameCount_; }
    // Draws the next frame onto the canvas; false when all frames are drawn.
    bool NextFrame();
    // The canvas as it shows the last frame drawn, 4 bytes R, G, B, A per pixel, rows top down.
    const unsigned char* Canvas() const { return canvas_.data(); }
    // The delay of the last frame drawn, in hundredths of a second.
    unsigned DelayCs() const { return delayCs_; }

private:
    void Dispose();
    void Draw(const TGifImage& image);

    CGifBlocks blocks_;
    int frameCount_ = 0;
    int drawn_ = 0;
    unsigned delayCs_ = 0;
    std::vector<unsigned char> canvas_;
    std::vector<unsigned char> saved_;  // the canvas before an image that restores it afterwards
    TGifImage last_;
    bool hasLast_ = false;
};

}  // namespace SkinUI
